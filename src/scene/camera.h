// The camera: one static record saying where the eye is and which point it looks
// at, the seven camera modes that move it under the held camera keys and mouse
// drags, and the mode changes the keys, the scripts, the screens and the mod
// editor ask for. The renderer looks from camera_position() to camera_target()
// with +z up at the start of every frame.
//
// Two yaw conventions share the one `yaw` field: the default orbit camera (mode 0)
// keeps the eye at target + distance x (cos yaw, sin yaw, 0), counted from +x
// towards +y; the free cameras (modes 3 to 5) look along
// (cos pitch sin yaw, cos pitch cos yaw, sin pitch), counted from +y towards +x,
// and the shop camera (mode 6) puts its eye at that bearing. Only
// set_camera_target, set_camera_position and reset_orbit_camera derive the yaw
// again from the eye and the target.
//
// Lengths are world units, z is up, angles are degrees. Main thread only.
#pragma once

struct GameState;

// Camera modes.
enum CameraMode : int {
  CAMERA_MODE_ORBIT = 0,
  CAMERA_MODE_KELM = 1,  // eye at fighter 0's head, looking at fighter 1's
  CAMERA_MODE_ZIZ = 2,   // eye at fighter 1's head, looking at fighter 0's
  CAMERA_MODE_FREE = 3,
  CAMERA_MODE_FREE_ORBIT = 4,
  CAMERA_MODE_FREE_ORBIT_MARKED = 5,  // mode 4 with its orbit centre drawn
  CAMERA_MODE_SHOP = 6,
};

// free_cam_state while the recorded camera track plays back.
constexpr int FREE_CAM_PLAYING = 3;

// Bits of camera_keys (held camera keys). Each key's bit moves six places up
// while shift is held.
enum CameraKeyBit : int {
  CAMERA_KEY_W = 0x1,  // also Up and keypad 8
  CAMERA_KEY_S = 0x2,  // also Down and keypad 2
  CAMERA_KEY_A = 0x4,  // also Left and keypad 4
  CAMERA_KEY_D = 0x8,  // also Right and keypad 6
  CAMERA_KEY_Q = 0x10,
  CAMERA_KEY_E = 0x20,
  CAMERA_KEY_SHIFT_W = 0x40,
  CAMERA_KEY_SHIFT_S = 0x80,
  CAMERA_KEY_SHIFT_A = 0x100,
  CAMERA_KEY_SHIFT_D = 0x200,
  CAMERA_KEY_SHIFT_Q = 0x400,
  CAMERA_KEY_SHIFT_E = 0x800,
};

// Field of view of the fighter cameras (modes 1 and 2) and of every other mode.
constexpr float CAMERA_FOV_HEAD = 90.0f;
constexpr float CAMERA_FOV_DEFAULT = 50.0f;

struct CameraState {
  float yaw;          // orbit angle (0), view heading (3-5) or bearing about the shop centre (6)
  float pitch;        // view elevation (3-5); the shop circle's radius is distance x cos(pitch)
  float spare_angle;  // saved and restored by the mod editor; no camera operation reads it
  float eye[3];
  float target[3];  // also the orbit centre in modes 4 and 5
  float distance;   // orbit distance (0, 4, 5) or radius about the shop centre (6)
  float base_height;    // eye height before the offset (0, 6)
  float height_offset;  // added to base_height for the eye's z (0, 6)
  bool view_reset;      // asks the smart zoom to restart from the engage distance
  float speed_forward;   // zoom (0, 6), forward flight (3-5)
  float speed_side;      // sideways flight (3-5)
  float speed_vertical;  // vertical flight (3-5), height change (6)
  float speed_tilt;      // height offset (0), pitch (3-5)
  float speed_yaw;       // yaw (0, 3-6)
  float view_dir[3];     // target - eye, as update_free_camera_view last saw it
  float side_dir[3];     // unit horizontal vector to the right of the view
  float up_dir[3];       // unit view_dir x side_dir (points down for a level view)
  bool target_changed;   // the target was placed from outside; the free camera keeps it once
  float shop_centre[3];
  float shop_offset_factor;  // tan of the shop camera's start angle
  int mode;                  // CameraMode
  int free_cam_state;        // keyframe recording state, FREE_CAM_PLAYING while the track plays
  float spare_pose_point[3];
  float spare_pose_angles[3];
};

// The one camera record.
CameraState *get_camera_state();
// The record's values at program load (tests start from here).
void reset_camera_state();

// The key handler of the application shell reads and writes the keyframe state
// under this name; it is the record's field.
extern int &free_cam_state;

// ---- queries ----

// Pointers into the record: the eye and the point looked at (three floats each).
float *camera_position();
float *camera_target();
int camera_mode();
// out = eye + d x the unit view direction; out = eye when eye and target coincide.
void point_along_view(float out[3], float d);
// Stores view_dir = target - eye and the unit horizontal side_dir to its right;
// copies side_dir to out. A view with no horizontal part takes the right of the
// yaw's heading.
void camera_side_vector(float out[3]);
float camera_orbit_angle();
// out = target - eye.
void camera_view_vector(float out[3]);
void copy_camera_target(float out[3]);

// ---- setters ----
// Points from outside with a coordinate that is not finite are ignored: no call
// can put a NaN or an infinity into the record.

// target = p; yaw and pitch derived from the eye towards it (view convention);
// the free camera keeps this target for one placement.
void set_camera_target(const float p[3]);
// eye = p; yaw and pitch derived the same way.
void set_camera_position(const float p[3]);
// target = p (marked as placed from outside), then the eye on the orbit.
void set_orbit_target(const float p[3]);
void set_orbit_target_d(const double p[3]);
// eye = p and base_height = p.z; nothing else.
void set_camera_eye(const float p[3]);
// distance, yaw and height offset at once; nothing is placed.
void set_orbit(int angle, float height_offset, float distance);
void set_orbit_distance(float d);
// yaw = a, then the eye on the orbit.
void set_orbit_angle(float a);
// yaw = a after one wrapping step (a > 360: a - 360; a < 0: a + 360).
void set_orbit_angle_wrapped(float a);
void set_orbit_angle_and_height(float a, float height_offset);
// The eye at target + distance x (cos yaw, sin yaw, 0), height base + offset.
void place_orbit_eye();
// Back to the orbit convention: yaw from the current eye about the target, eye
// height 1.69, eye placed on the orbit at the current distance.
void reset_orbit_camera();
// Eye and target moved together by d.xyz x 0.1 x d.w (slow: x 0.025).
void move_camera(const float d[4]);
void move_camera_slow(const float d[4]);
// Centre at fighter 0's chest joint, offset factor tan(angle), yaw 150, distance
// 5, height offset 0; then placed. A non-finite angle counts as 0.
void start_shop_camera(float angle);
// The mod editor's spare pose: either argument may be null to skip it; angles are
// wrapped into -180..180 by whole turns.
void set_camera_pose(const float point[3], const float angles[3]);
void get_camera_pose(float point[3], float angles[3]);
void wrap_camera_pose_angles();
// Once before the main loop: the spare pose at (2, 0, 1), angles (180, 0, 0).
void init_camera();

// ---- what the keys and the mouse act on ----

// 1 while keyboard and mouse act on the game; 0 while a GUI window has them.
extern int game_input_enabled;
// The camera keys held (CameraKeyBit bits): the keyboard sets them, and the mod
// editor while its scene catcher has the keys; each frame's update reads them.
extern int camera_keys;
// 0 none; 1 camera drag with relative mouse mode; 2 drag owned by the mod editor.
extern int camera_drag;
// While set, presses do not set camera bits (the scripts set it).
extern int camera_movement_blocked;

// Switches game input on (clearing the held camera keys); returns the previous state.
int enable_game_input();
// Takes keys and mouse from the game while a GUI window has them (clearing the
// held camera keys).
void disable_game_input();
void set_camera_movement_blocked(int blocked);
int get_camera_movement_blocked();

// ---- per-frame updates (one per mode, with camera_keys) ----

// Mode 0: yaw, zoom and height offset from the keys, over the frame time.
void update_orbit_camera(int keys);
// Mode 3: fly eye and target together; turn and tilt the view.
void update_free_camera(int keys);
// Modes 4 and 5: fly the orbit centre; turn, tilt and zoom the eye about it.
void update_free_orbit_camera(int keys);
// Mode 6: turn, zoom and raise the eye about the shop centre.
void update_shop_camera(int keys);

// ---- mouse drags (button 2 while shift is held, else 1) ----

void orbit_camera_mouse(int button, int dx, int dy);
void free_camera_mouse(int dx, int dy);
void free_orbit_camera_mouse(int button, int dx, int dy);
void shop_camera_mouse(int button, int dx, int dy);

// ---- placements, once per drawn frame ----

// Mode 3: target one unit along the view (unless placed from outside), then the
// view, side and up vectors.
void update_free_camera_view();
// Modes 4 and 5: eye = target - distance x view direction.
void place_free_orbit_eye();
// Mode 6: eye on the circle about the centre, target off the middle by the start angle.
void place_shop_camera();

// ---- mode changes ----
// Each sets the field of view through the renderer facade (a renderer must
// exist) and writes its chat line, when it has one, into the chat store.

// Key 1: back to the default orbit camera (nothing in mode 0).
void select_default_camera();
// Key 2: the free camera, looking at the current target (nothing in mode 3).
void select_free_camera();
// Shift + key 2: the free orbital camera; switches between its two forms silently.
void toggle_free_orbit_camera();
// Key 3 and key 4: the cameras in fighter 0's and fighter 1's head.
void select_kelm_camera();
void select_ziz_camera();
// Key 5: keyframe playback off when it plays, else on in mode 0.
void toggle_camera_playback();
// Shift + key K (its camera part): the free cameras look at their current target
// from their current eye again.
void reset_free_camera_view();
// Lua set_camera_mode: mode m when 0 <= m <= 3, else 0; nothing else.
void script_set_camera_mode(int m);
// Lua reset_camera: mode 0 and yaw, distance and height offset eased towards 45,
// 4.5 and 1 by factor (clamped 0..1; not a number counts as 0).
void script_reset_camera(float factor);
// Lua start_kelmshop_camera: the shop camera at the start angle.
void script_start_shop_camera(float angle);
// Entering the game screen, and entering a tutorial screen.
void enter_game_screen_camera();
void enter_tutorial_camera();
// The mod editor's "Free" and "Normal" cameras.
void editor_free_camera();
void editor_normal_camera();
// Keyframe playback starting on a replay restart.
void select_playback_camera();

// ---- smart focus, once per drawn frame ----

// Places the camera for the frame: the script's camera hook first, then the
// keyframe track while it plays, then the current mode. In mode 0 the target
// follows the fighters, eased by factor (0 jumps; the option "smoothcam" off means
// 0), and during replays with "smartcam" on the orbit distance zooms by itself to
// keep every body in the picture.
void update_camera_focus(GameState *state, float factor);
// A game or replay starts: orbit at angle with height offset 1 and a distance from
// the rule "engagedistance" (4.5 outside 401..690), the zoom restarts, and the
// camera is placed at once.
void reset_camera_view(float angle);
// The same with the caller's distance in place of 4.5.
void reset_camera_view_to(float angle, float fallback_distance);
// The window box of every body of every fighter (start values: maxima 0, minima
// 10,000,000); count receives the number of fighters when not null.
void fighters_screen_bounds(int *count, double *max_x, double *min_x, double *max_y,
                            double *min_y);
// The chat caption of free_cam_state.
const char *free_cam_status_text();
