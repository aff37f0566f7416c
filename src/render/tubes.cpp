// Recording stand-in of the tube extrusion: see tubes.h.
#include "render/tubes.h"

#include <cstring>

static TubeRecord record;

const TubeRecord *get_tube_record() { return &record; }
void reset_tube_record() { memset(&record, 0, sizeof record); }

void tube_select_context(int mode) {
  record.select_calls++;
  record.context = mode;
}

void tube_extrude_gl(int contour_points, const double contour[][2], const double normals[][2],
                     const double up[3], int points, const double polyline[][3],
                     const float colours[][4], const double transforms[][2][3]) {
  record.extrude_calls++;
  record.extrude_context = record.context;
  record.contour_points = contour_points;
  record.points = points;
  // Counts come from the caller; only what fits is kept, and never a negative count.
  const int nc = contour_points < 0 ? 0
                 : contour_points > TUBE_RECORD_CONTOUR ? TUBE_RECORD_CONTOUR
                                                        : contour_points;
  const int np = points < 0 ? 0 : points > TUBE_RECORD_POINTS ? TUBE_RECORD_POINTS : points;
  if (nc > 0 && contour) memcpy(record.contour, contour, sizeof(double) * 2 * nc);
  if (nc > 0 && normals) memcpy(record.normals, normals, sizeof(double) * 2 * nc);
  if (up) memcpy(record.up, up, sizeof record.up);
  if (np > 0 && polyline) memcpy(record.polyline, polyline, sizeof(double) * 3 * np);
  if (np > 0 && colours) memcpy(record.colours, colours, sizeof(float) * 4 * np);
  if (np > 0 && transforms) memcpy(record.transforms, transforms, sizeof(double) * 6 * np);
}
