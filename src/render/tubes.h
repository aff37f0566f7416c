// Tube extrusion: a contour swept along a polyline, the way the hair strands are
// drawn. Until the tube generator arrives the two entry points only record what
// they were given (the last call, copied into fixed buffers), so the callers can
// be checked; nothing is drawn.
#pragma once

constexpr int TUBE_RECORD_CONTOUR = 64;  // contour points kept of the last call
constexpr int TUBE_RECORD_POINTS = 32;   // polyline points kept of the last call

// Selects the extrusion context of the following tube_extrude_gl calls: 0 plain,
// otherwise a texture mode.
void tube_select_context(int mode);
// Sweeps contour (with its normals) along polyline, each point's contour scaled
// by its 2x3 transform and coloured by colours; up orients the first section.
void tube_extrude_gl(int contour_points, const double contour[][2], const double normals[][2],
                     const double up[3], int points, const double polyline[][3],
                     const float colours[][4], const double transforms[][2][3]);

// What the two calls were last given. Counts are the callers' own; the arrays
// keep only the first TUBE_RECORD_CONTOUR / TUBE_RECORD_POINTS entries.
struct TubeRecord {
  int select_calls;
  int context;  // the last tube_select_context argument
  int extrude_calls;
  int extrude_context;  // the context in force at the last extrusion
  int contour_points;
  double contour[TUBE_RECORD_CONTOUR][2];
  double normals[TUBE_RECORD_CONTOUR][2];
  double up[3];
  int points;
  double polyline[TUBE_RECORD_POINTS][3];
  float colours[TUBE_RECORD_POINTS][4];
  double transforms[TUBE_RECORD_POINTS][2][3];
};

const TubeRecord *get_tube_record();
void reset_tube_record();
