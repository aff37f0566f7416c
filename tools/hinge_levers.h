// An environment object hinged by a lever of a given length, played in a local
// match through the game's own frame step as a mod sets it: how far from its
// anchor the object swings, and whether the physics library held it. The tests
// play a table of levers against the positions the game gave them before any
// bound on the lever; the floors' benchmark (bench/floors_bench.cpp) plays seeded
// objects at levers up to the world's bound to find where the solver fails.
#pragma once

#include <cstdint>
#include <string>

// The object's hinge: anchored at HINGE_ANCHOR, to a static post above it (flag 8:
// the hinge is fixed to the world) or, for a pair, to a movable partner of the
// object's own shape and mass half a metre above the anchor.
struct HingedObject {
  int shape;         // SHAPE_SPHERE, SHAPE_BOX, SHAPE_CAPSULE
  double sides[3];   // as a mod's "sides" gives them
  double mass;
  double lever;         // from the anchor to the object's centre
  double direction[3];  // of the lever, a unit vector
  bool pair;
  double range_high, range_low;  // the hinge's stops
  // What a mod may give besides, all zero for a plain object: the object's rotation
  // (degrees, as a mod's "rot"), its constant force, and the hinge's motor.
  double rot[3];
  double force[3];
  double strength, velocity;
  // The hinge anchored at the mod's anchor whatever the lever, as the game anchored
  // it before the lever had a bound (MAX_ENV_HINGE_LEVER): what a lever past the
  // bound would do, as the floors' rows make a part past its floor.
  bool past_the_bound;
};

constexpr double HINGE_ANCHOR[3] = {0, 4, 3};

// The mod of that object, written into data/mod/ of the working directory under
// `name` ("hinge_<name>.kmm"; a new name each time, so every match builds its own
// world). Its file name there, "" when the write failed.
std::string lay_out_hinge_mod(const HingedObject &o, const std::string &name);

struct HingeSwing {
  int frames;     // live match frames played
  bool failed;    // a physics failure ended the match
  // The object's centre from the hinge's anchor (as it stands on the post, or on the
  // partner) over the frames played: least, most and after the last.
  double least, most, last;
  double position[3];  // the object's centre after the last frame
  int brought_back;    // bodies the world step's rule changed (sim/world_bound.h)
  char report[512];    // the failure's report (the physics library's message)
};

// A local match of `frames` frames (the offline preset's turns of 10, nothing
// planned, each planning phase committed at once) on the mod laid out as above.
HingeSwing play_hinged_object(const HingedObject &o, int frames);

// A hinged object drawn from the whole of what a mod may give one, the lever left
// 0: the same seed (1 .. 2^31 - 2) draws the same object. Its sides lean to the
// smallest (the objects a long lever turns hardest), it starts above the ground
// (the lever points upward, so that a buried object's push out does not count as
// the lever's), and its force and motor are zero or anything to the world's bound.
HingedObject draw_hinged_object(uint32_t seed);
