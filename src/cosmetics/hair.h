// Fighters 0 and 1 wear up to 16 hair strands each. A Hair object keeps the world
// positions of its fighter's strand nodes: it lays them out on the head when the
// customisation is applied and moves them once per step with a small mass-spring
// model that follows the head (the root pulled to its point on the head sphere,
// damped springs between neighbouring nodes, bending, a push along the strand's
// rest direction, the head sphere and the floor pushing nodes out, gravity and
// damping). A rigid strand is instead rebuilt along its rest direction every step.
// Strand i's settings are HairSlot i of the fighter (fighter_hair_slots), read
// through their converted values (customs/hair_params.h).
//
// After every step the node positions go into the replay frame cache; rewinding a
// replay puts them back through set_node_position and set_head_position. The
// program keeps an array of two in global object slot 6 (hair_object in
// cosmetics/effects.h). Main thread only.
#pragma once

#include "render/draw_count.h"
#include "sim/hair_slot.h"

constexpr int HAIR_NODES = 512;           // per hair object; nodes 160..511 belong to no strand
constexpr int HAIR_SEGMENTS_PER_HAIR = 10;  // strand i owns nodes i * 10 .. i * 10 + 9
constexpr int HAIR_MODE_ACTIVE = 5;       // the mode every caller passes for active hair

class Hair {
 public:
  // Mode 0, head at the origin, the 512 nodes zeroed.
  Hair();
  ~Hair();
  Hair(const Hair &) = delete;
  Hair &operator=(const Hair &) = delete;

  // Mode 0 returns at once and changes nothing. Otherwise keeps fighter (0 or 1;
  // any other fighter has no hair and changes nothing) and mode, lays out all 16
  // strands on the head, loads the fighter's hair texture ("custom/<base name>",
  // else "custom/kelm", else "failed to load custom/kelm/hair.tga" on stderr) and
  // settles the hair: 70 settling steps, then 140 ordinary ones.
  void init(int fighter, int mode);
  // init with the kept fighter and mode; nothing while the mode is 0.
  void reset();
  // simulate(settle) when the mode is not 0, else nothing (not even the cache write).
  void update(bool settle);
  // One step of every enabled strand, then the node positions into the replay cache
  // at the game's current frame.
  void simulate(bool settle);
  // One step of simulated strand 0..15; simulate's share of the work.
  void integrate_strand(bool settle, int strand);

  // Node 0..511's position (another index is ignored); its velocity stays.
  void set_node_position(int node, float x, float y, float z);
  // The head position; the next step reads it from the head again.
  void set_head_position(float x, float y, float z);

  HairNode *nodes() { return nodes_; }
  const HairNode *nodes() const { return nodes_; }
  int segments_per_hair() const { return segments_per_hair_; }
  int hair_count() const { return hair_count_; }
  int fighter() const { return fighter_; }
  int mode() const { return mode_; }
  // The head as the last step read it: position (or as a replay restore set it),
  // sphere radius, and the unit axes X, Y, Z one after another.
  const float *head_position() const { return head_position_; }
  float head_radius() const { return head_radius_; }
  const float *head_axes() const { return head_axes_; }

 private:
  void read_head();
  void rigid_strand(int strand);

  int fighter_ = 0;
  float head_position_[3] = {0, 0, 0};
  float head_radius_ = 0;
  float head_axes_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  HairNode *nodes_;
  int mode_ = 0;
  int segments_per_hair_ = HAIR_SEGMENTS_PER_HAIR;
  int hair_count_ = HAIR_STRANDS;
};

// The fighter's head frame from the physics state: rotation gets the three columns
// of the head geom's rotation matrix one after another, position the head body's
// position, radius the head sphere's radius, which is also returned. A fighter
// without a head (or outside the world) gives the identity, the origin and 0.
float hair_head_frame(int fighter, float rotation[9], float position[3], float *radius);

// The 16 hair slots of fighter 0 or 1 (null for any other fighter), which the HAIR
// lines, the hair editor and the scripts fill through hair_set_param.
HairSlot *fighter_hair_slots(int fighter);
// visit on every strand of every fighter record, with the applier that puts a
// strand back as it was (guest_write_hooks.hair, install_cosmetics_listeners).
void hair_guest_marks(GuestVisit visit);
// What drawing fighter's hair with the strands given in place of its own (its own,
// or the strands as they were before a script changed them) asks of the driver,
// drawn finer or plain (render_hair_strand_ask), strand by strand into asks: zero
// for a strand not drawn (off, or all of them when the first is off, as the
// renderers draw them), and all zero without a hair object. A strand whose rest
// lengths differ from the fighter's own is measured on the nodes as they would lie
// for it: each link of the simulated strand stretched by the ratio of the two rest
// lengths, so that hair a script grew is measured against the shorter hair it was.
void hair_strand_asks(int fighter, const HairSlot strands[HAIR_STRANDS], bool finer,
                      RenderDrawn asks[HAIR_STRANDS]);

// The replay cache's restore of a frame: node m of fighter's hair object to
// position, and its head position. A fighter without a hair object is ignored.
void restore_hair_node(int fighter, int m, const float position[3]);
void restore_hair_head(int fighter, const double position[3]);
