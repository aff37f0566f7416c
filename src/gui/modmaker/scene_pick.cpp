// Picking and dragging in the 3D view while the editor is open: a left press on
// the scene catcher casts a ray through the pointer and opens the page of the
// nearest joint, body part, environment object or joint object on it; a double
// click on empty space makes a new object in front of the camera; holding the
// button and moving drags the picked item in the camera's frame, 0.01 world units
// per pixel, committing every step.
#include <SDL.h>
#include <guichan/mouseevent.hpp>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>

#include "gui/modmaker/modmaker.h"
#include "render/facade.h"
#include "render/window_state.h"
#include "scene/camera.h"
#include "sim/env_objects.h"
#include "sim/game_state.h"
#include "sim/world_writes.h"

namespace {

// Without a renderer (a GUI run without a window) there is no view to cast
// through: near and far points coincide and the ray hits nothing.
void unproject_through_view(double near_point[3], double far_point[3], float x, float y) {
  if (!active_renderer) {
    for (int i = 0; i < 3; i++) near_point[i] = far_point[i] = 0.0;
    return;
  }
  render_unproject_ray(near_point, far_point, x, y);
}

constexpr double RAY_LENGTH = 100.0;
constexpr double FIRST_PASS_BEST = 100000.0;
constexpr double SECOND_PASS_BEST = 1000000.0;
constexpr unsigned DOUBLE_CLICK_MS = 300;
constexpr double NEW_OBJECT_DISTANCE = 3.0;
constexpr double DRAG_SCALE = 0.01;
constexpr int HANDS[2] = {11, 12};

struct Ray {
  dGeomID geom;
  double near_point[3];
  double dir[3];
};

// Squared distance from the near point to geom along the ray; -1 for a miss or
// for a geom the world did not build.
double hit(const Ray &ray, dGeomID geom) {
  if (!geom || !ray.geom) return -1.0;
  return collide_distance_sq(ray.geom, geom, ray.near_point[0], ray.near_point[1], ray.near_point[2]);
}

// A nearer hit than best (strictly: on a tie the earlier candidate keeps it).
bool nearer(double d, double *best) {
  if (d > 0.0 && d < *best) {
    *best = d;
    return true;
  }
  return false;
}

dGeomID object_geom(int n) {
  auto *obj = static_cast<EnvObject *>(world_table[n]);
  return obj ? obj->geom : nullptr;
}

dGeomID marker_geom(int m) {
  EnvObject *marker = env_joint_markers[m];
  return marker ? marker->geom : nullptr;
}

// The triangle wave of the drag's camera terms: -1 at 0°, 1 at 180°, -1 at 360°.
double tri(double t) { return t <= 180.0 ? t / 90.0 - 1.0 : 1.0 - (t - 180.0) / 90.0; }

}  // namespace

unsigned int (*modmaker_ticks)() = SDL_GetTicks;
void (*modmaker_unproject)(double near_point[3], double far_point[3], float x, float y) = unproject_through_view;

void ModMaker::mousePressed(gcn::MouseEvent &event) {
  selectionChanged = 0;
  if (event.getButton() != gcn::MouseEvent::LEFT || isEditorField(event.getSource()) ||
      event.getSource() != &sceneCatcher || areaVisible(AREA_SCORE)) {
    clickCount = -1;
    return;
  }
  const int x = event.getX();
  const int y = event.getY();
  Ray ray{get_pick_ray(), {}, {}};
  double far_point[3];
  modmaker_unproject(ray.near_point, far_point, static_cast<float>(x), static_cast<float>(y));
  double len = 0.0;
  for (int i = 0; i < 3; i++) {
    ray.dir[i] = far_point[i] - ray.near_point[i];
    len += ray.dir[i] * ray.dir[i];
  }
  len = std::sqrt(len);
  for (double &c : ray.dir) c = len > 0.0 ? c / len : 0.0;
  // A ray without a direction (near and far points alike) hits nothing.
  if (len <= 0.0) ray.geom = nullptr;
  if (ray.geom) {
    dGeomRaySet(ray.geom, ray.near_point[0], ray.near_point[1], ray.near_point[2], ray.dir[0], ray.dir[1],
                ray.dir[2]);
    dGeomRaySetLength(ray.geom, RAY_LENGTH);
  }

  // First pass: which fighter. Body parts count only for the hands or while no
  // joint of any fighter so far was hit.
  LocalState *local = get_local_state();
  const int fighters = built_fighters();
  pickedFighter = 0;
  double best = FIRST_PASS_BEST;
  bool any = false;
  for (int i = 0; i < fighters; i++) {
    Player *p = get_player(i);
    for (int k = 0; k < NUM_JOINTS; k++) {
      if (nearer(hit(ray, p->joint_geom[k]), &best)) {
        any = true;
        pickedFighter = i;
      }
    }
    for (int j = 0; j < NUM_BODIES; j++) {
      if ((j == HANDS[0] || j == HANDS[1] || !any) && nearer(hit(ray, p->geom[j]), &best)) {
        any = true;
        pickedFighter = i;
      }
    }
  }
  const int fighter = pickedFighter;
  local->selected_player = fighter;
  pickedFighter = -1;

  // Second pass: the part of that fighter, then objects and joint objects.
  best = SECOND_PASS_BEST;
  int joint = -1;
  int part = -1;
  if (fighter < fighters) {
    Player *p = get_player(fighter);
    for (int k = 0; k < NUM_JOINTS; k++) {
      if (nearer(hit(ray, p->joint_geom[k]), &best)) {
        joint = k;
        part = -1;
        pickedFighter = fighter;
      }
    }
    for (int j = 0; j < NUM_BODIES; j++) {
      if (nearer(hit(ray, p->geom[j]), &best)) {
        joint = -1;
        part = j;
        pickedFighter = fighter;
      }
    }
  }
  WorldDef *def = get_world_def();
  pickedObject = -1;
  for (int n = 0; n < MAX_ENV_OBJECTS; n++) {
    if (def->objects[n].defined && nearer(hit(ray, object_geom(n)), &best)) {
      joint = part = -1;
      pickedObject = n;
      pickedFighter = -1;
    }
  }
  pickedJointObject = -1;
  for (int m = 0; m < MAX_ENV_JOINTS; m++) {
    if (def->env_joints[m].active && nearer(hit(ray, marker_geom(m)), &best)) {
      joint = part = -1;
      pickedObject = -1;
      pickedFighter = -1;
      pickedJointObject = m;
    }
  }
  // Only a hit changes the selections; a miss leaves them as they were.
  if (joint >= 0 || part >= 0 || pickedObject >= 0 || pickedJointObject >= 0) {
    local->selected_joint = joint;
    local->selected_body = part;
    local->editor_object = pickedObject;
    local->editor_joint = pickedJointObject;
  }
  if (pickedObject >= 0 || pickedJointObject >= 0) local->selected_player = -1;

  if (pickedFighter >= 0) {
    pageGroup = AREA_FIGHTER;
    selectFighter(pickedFighter);
    showArea(AREA_FIGHTER);
    gcn::TabbedArea &area = tabbedAreas[AREA_FIGHTER];
    if (part >= 0) {
      selectionChanged = part != selectedBody;
      const int tab = area.getSelectedTabIndex();
      if (tab != TAB_BODY && tab != TAB_BODY_FLAGS) area.setSelectedTab(static_cast<unsigned>(TAB_BODY));
      refreshBody(part);
    } else {
      selectionChanged = joint != selectedJoint;
      area.setSelectedTab(static_cast<unsigned>(TAB_JOINT));
      showJoint(joint);
    }
  } else if (pickedObject >= 0) {
    selectionChanged = pickedObject != selectedObject;
    selectedObject = pickedObject;
    gcn::TabbedArea &area = tabbedAreas[AREA_OBJECTS];
    const int tab = area.getSelectedTabIndex();
    if (tab != TAB_OBJECTS && tab != TAB_ADVANCED) area.setSelectedTab(static_cast<unsigned>(TAB_OBJECTS));
    showArea(AREA_OBJECTS);
    pageGroup = AREA_OBJECTS;
    showEnvObject(pickedObject);
  } else if (pickedJointObject >= 0) {
    selectionChanged = pickedJointObject != selectedJointObject;
    showArea(AREA_OBJECTS);
    pageGroup = AREA_OBJECTS;
    tabbedAreas[AREA_OBJECTS].setSelectedTab(static_cast<unsigned>(TAB_JOINT_OBJECTS));
    showJointObject(pickedJointObject);
  } else {
    // Nothing hit: the second press of a double click makes a new object.
    if (modmaker_ticks() - lastReleaseTime > DOUBLE_CLICK_MS) {
      clickCount = 0;
      return;
    }
    if (clickCount != 1) return;
    int slot = -1;
    for (int n = 0; n < MAX_ENV_OBJECTS && slot < 0; n++) {
      if (!def->objects[n].defined) slot = n;
    }
    if (slot < 0) {
      clickCount = -1;
      return;
    }
    EnvObjectDef &obj = def->objects[slot];
    env_object_defaults(&obj);
    obj.defined = 1;
    double at[3];
    for (int i = 0; i < 3; i++) at[i] = ray.near_point[i] + NEW_OBJECT_DISTANCE * ray.dir[i];
    DefinitionWriter::set(&obj, obj.pos, at);
    selectedObject = slot;
    commitModMakerLocal();
    showEnvObject(slot);
    clickCount = -1;
    return;
  }
  dragAnchor[0] = x;
  dragAnchor[1] = y;
  camera_drag = 2;
  clickCount = 0;
}

void ModMaker::mouseDragged(gcn::MouseEvent &event) {
  if (event.getButton() != gcn::MouseEvent::LEFT || event.getSource() != &sceneCatcher) return;
  SDL_ShowCursor(0);
  const CameraState *cam = get_camera_state();
  const double a = cam->yaw;
  const double b = tri(a);
  double a2 = a + 90.0;
  if (a2 > 360.0) a2 -= 360.0;
  const double c = tri(a2);
  double d[3];
  for (int i = 0; i < 3; i++) d[i] = static_cast<double>(cam->eye[i]) - static_cast<double>(cam->target[i]);
  const double h = std::sqrt(d[0] * d[0] + d[1] * d[1]);
  const double r = std::sqrt(h * h + d[2] * d[2]);
  // With the camera at its target there is no view direction: treat it as level.
  // Rounding can make h/r a hair above 1, outside acos's range.
  const double e = r > 0.0 ? 2.0 * std::acos(std::clamp(h / r, 0.0, 1.0)) / M_PI : 0.0;

  double dx = (event.getX() - dragAnchor[0]) * DRAG_SCALE;
  const double dv = (event.getY() - dragAnchor[1]) * DRAG_SCALE;
  // The pointer warped back to the anchor arrives as a step of no length: no move,
  // no rewrite of the mod.
  if (dx == 0.0 && dv == 0.0) return;
  double H = dv * e;
  if (a > 90.0 && a < 270.0) H = -H;
  const double Z = dv * (1.0 - e);
  if (selectionChanged) return;

  WorldDef *def = get_world_def();
  auto move = [&](auto *p) {
    using T = std::remove_reference_t<decltype(p[0])>;
    p[0] = static_cast<T>(p[0] - (c * dx - H));
    p[1] = static_cast<T>(p[1] - (b * dx - H));
    p[2] = static_cast<T>(p[2] - Z);
  };
  // A definition's place, through the definitions' writer (sim/world_writes.h).
  auto move_definition = [&](auto *d) {
    std::remove_cvref_t<decltype(d->pos[0])> to[3] = {d->pos[0], d->pos[1], d->pos[2]};
    move(to);
    DefinitionWriter::set(d, d->pos, to);
  };
  if (pickedObject >= 0) {
    move_definition(&def->objects[selectedObject]);
    commitModMaker();
    showEnvObject(selectedObject);
  } else if (pickedJointObject >= 0) {
    move(def->env_joints[selectedJointObject].pos);
    commitModMaker();
    showJointObject(selectedJointObject);
  } else if (pickedFighter >= 0 && !areaVisible(AREA_SCORE)) {
    if (pickedFighter == 1) {
      dx = -dx;
      H = -H;
    }
    const int tab = tabbedAreas[AREA_FIGHTER].getSelectedTabIndex();
    // Fighters past the two the pages show are edited as fighter 0 (selectFighter).
    const int f = editedFighter();
    if (tab == TAB_BODY && def->bodies[f]) {
      move_definition(&def->bodies[f][selectedBody]);
      commitModMaker();
      refreshBody(selectedBody);
    } else if (tab == TAB_JOINT && def->joints[f]) {
      move_definition(&def->joints[f][selectedJoint]);
      commitModMaker();
      showJoint(selectedJoint);
    } else {
      return;
    }
  } else {
    return;
  }
  warp_mouse(dragAnchor[0], dragAnchor[1]);
}
