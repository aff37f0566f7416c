// A TubeSink that records what the tube sweep hands it instead of drawing: the
// inputs of every call (copied) and every drawing call in order, each vertex and
// normal also taken into the world through the frames pushed around it. Installed
// for its lifetime.
#pragma once

#include <array>
#include <vector>

#include "render/tubes.h"

// Puts itself in as the tube sink on construction and gives back the sink it replaced on
// destruction, so nested recorders must end in reverse order. Sweep inputs are copied into one
// list, while drawing callbacks go into another in the order they arrive. Pushed matrices form a
// stack that each normal and vertex is carried through at the moment it is logged.
class TubeRecorder : public TubeSink {
 public:
  // Owns its copies, so it outlives the arrays the sweep pointed to. The counts are kept as
  // passed, even when the pointer was null and the vector stays empty.
  struct Call {
    bool mesh = false;
    int context = 0;
    int contour_points = 0;
    std::vector<std::array<double, 2>> contour, normals;  // normals empty when absent
    bool has_up = false;
    std::array<double, 3> up{};
    int points = 0;
    std::vector<std::array<double, 3>> polyline;
    std::vector<std::array<std::array<double, 3>, 2>> transforms;  // empty when absent
  };
  enum Kind { PUSH, POP, BEGIN, END, NORMAL, TEXCOORD, VERTEX };
  struct Event {
    Kind kind;
    unsigned mode;                // BEGIN
    std::array<double, 3> local;  // NORMAL and VERTEX as given; TEXCOORD s, t
    std::array<double, 3> world;  // NORMAL and VERTEX through the pushed frames
  };

  TubeRecorder() { previous_ = tube_set_sink(this); }
  ~TubeRecorder() override { tube_set_sink(previous_); }
  TubeRecorder(const TubeRecorder &) = delete;
  TubeRecorder &operator=(const TubeRecorder &) = delete;

  // Leaves frames_ alone, so a clear between a push and its pop keeps later world values right.
  void clear() {
    calls.clear();
    events.clear();
  }
  // Needs at least one recorded sweep; the reference dies with the next sweep or clear().
  const Call &last() const { return calls.back(); }
  int count(Kind kind) const {
    int n = 0;
    for (const Event &e : events) n += e.kind == kind;
    return n;
  }

  void sweep(const TubeSweep &s) override {
    Call c;
    c.mesh = s.mesh;
    c.context = s.context;
    c.contour_points = s.contour_points;
    // A null contour skips the normals too, even if they were given.
    for (int j = 0; s.contour && j < s.contour_points; j++) {
      c.contour.push_back({s.contour[j][0], s.contour[j][1]});
      if (s.normals) c.normals.push_back({s.normals[j][0], s.normals[j][1]});
    }
    c.has_up = s.up != nullptr;
    if (s.up) c.up = {s.up[0], s.up[1], s.up[2]};
    c.points = s.points;
    for (int i = 0; s.polyline && i < s.points; i++) {
      c.polyline.push_back({s.polyline[i][0], s.polyline[i][1], s.polyline[i][2]});
      if (s.transforms)
        c.transforms.push_back({{{s.transforms[i][0][0], s.transforms[i][0][1],
                                  s.transforms[i][0][2]},
                                 {s.transforms[i][1][0], s.transforms[i][1][1],
                                  s.transforms[i][1][2]}}});
    }
    calls.push_back(c);
  }
  void push_frame(const double m[16]) override {
    std::array<double, 16> f;
    for (int i = 0; i < 16; i++) f[i] = m[i];
    frames_.push_back(f);
    events.push_back({PUSH, 0, {}, {}});
  }
  void pop_frame() override {
    // A pop with no frame left is still logged, so an unbalanced sequence shows in the counts.
    if (!frames_.empty()) frames_.pop_back();
    events.push_back({POP, 0, {}, {}});
  }
  void begin(unsigned mode) override { events.push_back({BEGIN, mode, {}, {}}); }
  void end() override { events.push_back({END, 0, {}, {}}); }
  void normal(const double n[3]) override {
    events.push_back({NORMAL, 0, {n[0], n[1], n[2]}, to_world(n, false)});
  }
  void texcoord(double s, double t) override { events.push_back({TEXCOORD, 0, {s, t, 0}, {}}); }
  void vertex(const double p[3]) override {
    events.push_back({VERTEX, 0, {p[0], p[1], p[2]}, to_world(p, true)});
  }

  std::vector<Call> calls;
  std::vector<Event> events;

 private:
  // Applies the innermost frame first. With a move by (1,0,0) pushed and then a scale by 2, the
  // point (1,0,0) becomes (2,0,0) and then (3,0,0); as a direction it skips the move and stays
  // (2,0,0), not renormalised.
  std::array<double, 3> to_world(const double p[3], bool point) const {
    std::array<double, 3> v = {p[0], p[1], p[2]};
    for (auto f = frames_.rbegin(); f != frames_.rend(); ++f) {
      const auto &m = *f;
      std::array<double, 3> w;
      for (int r = 0; r < 3; r++)
        w[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + (point ? m[12 + r] : 0.0);
      v = w;
    }
    return v;
  }

  TubeSink *previous_ = nullptr;
  std::vector<std::array<double, 16>> frames_;
};
