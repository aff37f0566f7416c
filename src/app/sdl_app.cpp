// The SDL application: start-up, main loop, video-mode changes and shutdown.
#include "app/sdl_app.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_placeholders.h"
#include "app/client_main.h"
#include "app/hook_check.h"
#include "audio/music.h"
#include "net/account.h"
#include "options/options.h"
#include "gui/settings.h"
#include "audio/sound.h"
#include "render/surfaces.h"
#include "app/window.h"
#include "cosmetics/cosmetics.h"
#include "files/command_line.h"
#include "files/mods_replays.h"
#include "gui/gui.h"
#include "gui/gui_manager.h"
#include "net/services.h"
#include "render/facade.h"
#include "render/fighter_textures.h"
#include "render/model_fill_builds.h"
#include "render/render.h"
#include "render/shader/shader.h"
#include "scene/scene.h"
#include "scene/screens.h"
#include "scene/camera.h"
#include "script/console/console.h"
#include "script/script.h"
#include "sim/game_state.h"
#include "sim/events.h"
#include "sim/game_end.h"
#include "sim/quit_signal.h"
#include "sim/rules.h"
#include "sim/util.h"

int (*folder_access)(const char *path, int mode) = access;

static int running;
static SavedWindowedSize saved_windowed_size;

static struct {
  int last_tick;
  int last_duration;
} frame_clock = {static_cast<int>(SDL_GetTicks()), 0};

static struct {
  int flag;
  int frames;
} pov_capture;

static struct {
  int started;
  int frames;
  int last_tick;
} fps_counter = {0, 1, 0};

// The title the window shows, given again to the window a video-mode change makes:
// that window comes up untitled, and the rate is written only every 100th frame.
static char shown_title[FPS_TITLE_SIZE] = "KELMORAD";

// For tests and benchmarks only: with KELMORAD_FRAME_LIMIT=N in the environment the
// game says "frames drawn: N" on stdout the moment its Nth frame is presented, then
// ends as a quit does, so that a start-up can be timed to its first drawn frame.
static struct {
  int limit;  // 0: no limit
  int presented;
} frame_limit;

static int read_frame_limit() {
  const char *text = getenv("KELMORAD_FRAME_LIMIT");
  if (!text || !*text) return 0;
  char *end = nullptr;
  const long n = strtol(text, &end, 10);
  return *end == '\0' && n > 0 && n <= 1000000 ? static_cast<int>(n) : 0;
}

static void count_presented_frame() {
  if (frame_limit.limit <= 0 || frame_limit.presented >= frame_limit.limit) return;
  if (++frame_limit.presented < frame_limit.limit) return;
  printf("frames drawn: %d\n", frame_limit.limit);
  fflush(stdout);
  running = 0;
}

static int ticks() { return static_cast<int>(SDL_GetTicks()); }

const SavedWindowedSize *get_saved_windowed_size() { return &saved_windowed_size; }
int app_is_running() { return running && !quit_from_menu_requested() && !quit_signalled() ? 1 : 0; }
int pov_capture_active() { return pov_capture.flag; }
int pov_capture_frames() { return pov_capture.frames; }

// What the scripts' budget asks while a script runs: has a quit signal come (SIGINT,
// SIGTERM or SIGHUP: its flag, quit_signal.h), or the player closed the window? The
// main loop does not pump while a script holds it, so this does, at most every
// 100 ms; the events wait in SDL's queue for the main loop. The quit event stays
// there too: the main loop ends on it as always, saving on the way.
int quit_requested_while_script_runs() {
  if (quit_signalled()) return 1;
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return 0;
  static Uint32 last_pump;
  const Uint32 now = SDL_GetTicks();
  if (now - last_pump >= QUIT_PUMP_INTERVAL_MS) {
    last_pump = now;
    SDL_PumpEvents();
  }
  return SDL_HasEvent(SDL_QUIT) ? 1 : 0;
}

void request_quit() { running = 0; }

// ---- pure decisions ----

int is_fullscreen_toggle(int sym, int mod) {
  if (sym == SDLK_RETURN && (mod == KMOD_LCTRL || mod == KMOD_RCTRL)) return 1;
  if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && mod == (KMOD_LCTRL | KMOD_NUM)) return 1;
  return 0;
}

void choose_fullscreen_mode(DisplayModeReader read_mode, int count, int width, int height,
                            int *out_width, int *out_height) {
  int chosen_w = width;
  int chosen_h = height;
  if (count < 1 || read_mode(0, &chosen_w, &chosen_h) != 0) {
    chosen_w = width;
    chosen_h = height;
  }
  int tolerance = 10000;
  for (int i = 1; i < count; i++) {
    int w = 0;
    int h = 0;
    if (read_mode(i, &w, &h) != 0) continue;
    if (w >= width && w < chosen_w && abs(h - height) <= tolerance) {
      chosen_w = w;
      chosen_h = h;
      tolerance = 0;
    }
  }
  *out_width = chosen_w;
  *out_height = chosen_h;
}

int (*first_start_display_mode)(int *width, int *height) = largest_display_mode;

void choose_first_start_size() {
  ConfigStore *config = get_config_store();
  bool read = false;
  if (config) {
    // The quit watchdog may be writing the store already (sim/game_end.h).
    const GameRecordsLock records;
    read = config->read("default.cfg") == 0;
  }
  if (read) return;
  int mode_w = 0;
  int mode_h = 0;
  const int mode_read = first_start_display_mode(&mode_w, &mode_h) == 0;
  if (!first_start_needs_small_window(mode_read, mode_w, mode_h, option_value(OPTION_WIDTH),
                                      option_value(OPTION_HEIGHT))) {
    return;
  }
  // The fallback holds over the command line too, as over the defaults; but a value
  // the player typed and does not get is named on stderr, where the command line was
  // typed (a player who typed none has nothing overridden).
  const struct {
    int id;
    int value;
  } fallback[] = {{OPTION_WIDTH, FIRST_START_WIDTH},
                  {OPTION_HEIGHT, FIRST_START_HEIGHT},
                  {OPTION_SHADERS, 0}};
  char overridden[128] = "";
  for (const auto &f : fallback) {
    if (option_given_on_command_line(f.id) && option_value(f.id) != f.value) {
      const size_t used = strlen(overridden);
      snprintf(overridden + used, sizeof overridden - used, " -%s %d", option_table[f.id].name,
               option_value(f.id));
    }
    set_option(f.id, f.value);
  }
  if (overridden[0]) {
    fprintf(stderr,
            "First start on a small desktop: the window opens at %d x %d without shaders "
            "(not%s)\n",
            FIRST_START_WIDTH, FIRST_START_HEIGHT, overridden);
  }
}

int first_start_needs_small_window(int mode_read, int mode_width, int mode_height, int width,
                                   int height) {
  if (mode_read) {
    return width > mode_width || mode_height < FIRST_START_MIN_DESKTOP_HEIGHT ? 1 : 0;
  }
  return height < FIRST_START_MIN_DESKTOP_HEIGHT ? 1 : 0;
}

// ---- title ----

void format_fps_title(char out[FPS_TITLE_SIZE], const char *text, float fps) {
  // Formatted whole, then cut: the title text alone may fill the title.
  char full[WINDOW_TITLE_TEXT_SIZE + 64];
  snprintf(full, sizeof full, "KELMORAD %.127s fps:%.0f", text ? text : "",
           static_cast<double>(fps));
  n_strncpyz(out, full, FPS_TITLE_SIZE);
}

void update_fps_title() {
  const int now = ticks();
  if (!fps_counter.started) {
    fps_counter.started = 1;
    fps_counter.last_tick = now;
  }
  fps_counter.frames++;
  if (fps_counter.frames % FPS_TITLE_FRAMES != 0) return;
  // A hundred frames within one millisecond only happen without a display to wait
  // for; the rate is then counted as over one millisecond, not divided by zero.
  int elapsed = now - fps_counter.last_tick;
  if (elapsed < 1) elapsed = 1;
  const float fps = 100000.0f / static_cast<float>(elapsed);
  char title[FPS_TITLE_SIZE];
  format_fps_title(title, window_title_text, fps);
  n_strncpyz(shown_title, title, sizeof shown_title);
  if (get_window()) SDL_SetWindowTitle(get_window(), title);
  fps_counter.last_tick = now;
}

// ---- video mode ----

// The field of view of the camera mode: wide on the fighter cameras.
static void set_view_fov() {
  const int mode = camera_mode();
  render_set_fov(mode == 1 || mode == 2 ? 90.0f : 50.0f);
}

static void reopen_screen(int screen) {
  if (screen != SCREEN_GAME) {
    open_screen(screen);
  } else {
    return_to_game();
  }
}

// A window of the size asked for, or, when not even the last resort can be made at
// that size, the window there was before (size before): a size the display cannot
// take must not end the game. Only when that fails too is there no window to go on
// with.
static void create_window_or_previous(int width, int height, int before_w, int before_h) {
  if (try_create_window(width, height)) return;
  fprintf(stderr, "Unable to change the video mode to %ix%i: keeping %ix%i\n", width, height, before_w, before_h);
  chat_print(format_message("Unable to change the video mode to %ix%i", width, height), MSGTYPE_INGAME);
  create_window(before_w, before_h);
}

void apply_video_mode(bool keep_gui) {
  // The size the window has now, to go back to when the new one cannot be made.
  int before_w = option_value(OPTION_WIDTH);
  int before_h = option_value(OPTION_HEIGHT);
  if (get_window()) SDL_GetWindowSize(get_window(), &before_w, &before_h);

  // The open screen and the renderer belong to the old window: both go before it.
  const int screen = current_screen();
  if (screen != SCREEN_GAME) close_screen(screen);
  destroy_renderer();

  if (option_value(OPTION_FULLSCREEN) == 1) {
    // Rebuilding an already fullscreen window (a restore event) must not take
    // the fullscreen size for the windowed one.
    if (!saved_windowed_size.flag) {
      saved_windowed_size.flag = 1;
      saved_windowed_size.width = option_value(OPTION_WIDTH);
      saved_windowed_size.height = option_value(OPTION_HEIGHT);
    }
    int w = 0;
    int h = 0;
    choose_fullscreen_mode(read_display_mode, display_mode_count(), option_value(OPTION_WIDTH),
                           option_value(OPTION_HEIGHT), &w, &h);
    destroy_window();
    create_window_or_previous(w, h, before_w, before_h);
  } else {
    // Back to a window: the size it had before fullscreen returns.
    if (saved_windowed_size.flag) {
      set_option(OPTION_WIDTH, saved_windowed_size.width);
      set_option(OPTION_HEIGHT, saved_windowed_size.height);
      saved_windowed_size.flag = 0;
      if (get_window()) SDL_SetWindowFullscreen(get_window(), 0);
    }
    destroy_window();
    create_window_or_previous(option_value(OPTION_WIDTH), option_value(OPTION_HEIGHT), before_w, before_h);
  }

  if (get_window()) SDL_SetWindowTitle(get_window(), shown_title);
  // The new window gets a new renderer and the game's GL state.
  create_renderer();
  present_window();
  render_init_gl();

  if (!keep_gui) {
    // A new GUI, sized for the new window, with the screen that was open.
    destroyGui(gui_manager());
    set_gui_manager(createGui());
    reopen_screen(screen);
    reload_listed_customs(1);
    clear_turn_alert_flag();
    chat_set_visible_lines(22);
  } else {
    // The GUI stays; the customs' textures are loaded again into the new context.
    reload_listed_customs(1);
    clear_turn_alert_flag();
    reopen_screen(screen);
    // The store's lines follow the new metrics; the tabs in use get their buttons
    // again and the chat view is drawn anew.
    chat_reset_layout();
    chat_reopen_tabs();
    refresh_chat_cache();
    chat_set_visible_lines(22);
  }
}

// ---- events ----

static void toggle_pov_capture() {
  if (pov_capture.flag) {
    chat_print(format_message("Wrote %i animation frames", pov_capture.frames), MSGTYPE_INGAME);
    pov_end_animation();
    pov_capture.flag = 0;
    return;
  }
  pov_capture.frames = 0;
  if (pov_begin_animation("raytrace/animation.pov") == 0) {
    pov_capture.flag = 1;
    chat_print("Saving frames to raytrace/animation.pov. Hit ctrl-F7 to stop.", MSGTYPE_INGAME);
  } else {
    chat_print("Unable to open raytrace/animation.pov", MSGTYPE_INGAME);
  }
}

// A relative motion during a camera drag moves the camera of the current mode.
static void drag_camera(int dx, int dy) {
  const int speed = (SDL_GetModState() & KMOD_SHIFT) ? 2 : 1;
  switch (camera_mode()) {
    case 0: orbit_camera_mouse(speed, dx, dy); break;
    case 3: free_camera_mouse(dx, dy); break;
    case 4:
    case 5: free_orbit_camera_mouse(speed, dx, dy); break;
    case 6: shop_camera_mouse(speed, dx, dy); break;
    default: break;
  }
}

static void pick_at(const AppCallbacks *callbacks, int shift_bits, int pressed, int x, int y) {
  double from[3];
  double to[3];
  render_unproject_ray(from, to, static_cast<float>(x), static_cast<float>(y));
  if (callbacks && callbacks->mouse_motion) {
    callbacks->mouse_motion(shift_bits, pressed, from, to, x, y);
  }
}

// The libraries below ask render/window_state whether the window is minimised: it
// follows the events that change SDL's own minimised flag.
static void note_minimised_state(const SDL_WindowEvent &event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_MINIMIZED: set_window_minimized(1); break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: set_window_minimized(0); break;
    default: break;
  }
}

static void handle_window_event(const SDL_WindowEvent &event) {
  note_minimised_state(event);
  if (event.event == SDL_WINDOWEVENT_SHOWN) {
    if (saved_windowed_size.flag) return;
    present_window();
    present_window();
    set_view_fov();
  } else if (event.event == SDL_WINDOWEVENT_RESTORED) {
    render_clear_stains();
    if (option_value(OPTION_NORELOAD) == 0) {
      apply_video_mode(false);
    } else {
      present_window();
      set_view_fov();
    }
  }
}

static void handle_event(const AppCallbacks *callbacks, const SDL_Event &event) {
  switch (event.type) {
    case SDL_QUIT:
      running = 0;
      break;
    case SDL_WINDOWEVENT:
      handle_window_event(event.window);
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym &k = event.key.keysym;
      const int consumed =
          callbacks && callbacks->key ? callbacks->key(k.sym, k.scancode, k.mod, 1) : 0;
      if (!consumed && k.sym == SDLK_F7 && (k.mod & KMOD_CTRL)) toggle_pov_capture();
      break;
    }
    case SDL_KEYUP: {
      const SDL_Keysym &k = event.key.keysym;
      if (is_fullscreen_toggle(k.sym, k.mod)) {
        toggle_fullscreen();
      } else if (callbacks && callbacks->key) {
        callbacks->key(k.sym, k.scancode, k.mod, 0);
      }
      break;
    }
    case SDL_MOUSEMOTION: {
      const SDL_MouseMotionEvent &m = event.motion;
      if (camera_drag == 1) {
        drag_camera(m.xrel, m.yrel);
      } else if (camera_drag != 2) {
        if (SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE) SDL_ShowCursor(SDL_ENABLE);
        if (m.state != 0) {
          lua_hook_mouse_move(get_lua_host(), m.x, m.y);
        } else {
          pick_at(callbacks, 0, 0, m.x, m.y);
          const Uint32 buttons = SDL_GetMouseState(nullptr, nullptr);
          if ((buttons & (SDL_BUTTON_LMASK | SDL_BUTTON_MMASK)) && SDL_GetRelativeMouseMode()) {
            release_mouse();
          }
        }
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN: {
      const SDL_MouseButtonEvent &b = event.button;
      if (b.button == SDL_BUTTON_LEFT) {
        pick_at(callbacks, SDL_GetModState() & KMOD_SHIFT, 1, b.x, b.y);
      } else if (b.button == SDL_BUTTON_RIGHT) {
        camera_drag = 1;
        grab_mouse();
      }
      if (callbacks && callbacks->mouse_button) {
        callbacks->mouse_button(static_cast<int>(event.type), b.button, b.x, b.y);
      }
      break;
    }
    case SDL_MOUSEBUTTONUP: {
      const SDL_MouseButtonEvent &b = event.button;
      if (callbacks && callbacks->mouse_button) {
        callbacks->mouse_button(static_cast<int>(event.type), b.button, b.x, b.y);
      }
      if (camera_drag && (b.button == SDL_BUTTON_RIGHT || b.x > 0)) {
        release_mouse();
        camera_drag = 0;
      }
      break;
    }
    case SDL_MOUSEWHEEL:
      if (callbacks && callbacks->mouse_wheel) callbacks->mouse_wheel(event.wheel.x, event.wheel.y);
      break;
    default:
      break;
  }
}

void camera_motion_hook(const AppCallbacks *callbacks) {
  // Keyframe playback owns the camera until a camera key is pressed.
  if (free_cam_state == 3) {
    if (!camera_keys) return;
    free_cam_state = 0;
  }
  // The held camera keys move the camera of the current mode.
  switch (camera_mode()) {
    case 0: update_orbit_camera(camera_keys); break;
    case 3: update_free_camera(camera_keys); break;
    case 4:
    case 5: update_free_orbit_camera(camera_keys); break;
    case 6: update_shop_camera(camera_keys); break;
    default: break;
  }
  // A moving camera moves what lies under the pointer too.
  if (game_input_enabled && camera_keys) {
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    pick_at(callbacks, 0, 0, x, y);
  }
}

void process_events(const AppCallbacks *callbacks) {
  // With a fixed frame rate, a frame that ended early waits out the rest of its time.
  if (option_value(OPTION_FIXEDFRAMERATE)) {
    const int now = ticks();
    frame_clock.last_duration = now - frame_clock.last_tick;
    frame_clock.last_tick = now;
    const int target = frame_target_ms();
    if (frame_clock.last_duration >= 0 && frame_clock.last_duration < target) {
      SDL_Delay(static_cast<Uint32>(target - frame_clock.last_duration));
    }
    frame_clock.last_tick = ticks();
  }
  // Every event reaches the GUI after the game, handled or not, and the GUI takes it
  // before the next is polled: the events of a frame act one after the other, as if
  // each had a frame of its own. A frame may hold many (a slow frame, a fast
  // typist): the letters typed before a Return are in the chat line when the Return
  // sends it (keyboard.cpp), a click that gives a field the keys comes before the
  // keys typed into it, and a key that opens a window (F, T, "/") finds the text it
  // typed already gone to whatever had the keys before it opened.
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    handle_event(callbacks, event);
    pushGuiEvent(gui_manager(), &event);
    takeGuiInput(gui_manager());
  }
  camera_motion_hook(callbacks);
}

void run_frame(const AppCallbacks *callbacks) {
  render_frame(option_value(OPTION_WIDTH), option_value(OPTION_HEIGHT), callbacks, 0);
  // A screenshot asked for since the last frame is read now, from the finished
  // back buffer, before it is presented.
  if (!render_is_suppressed()) {
    guiFrame(gui_manager());
    if (screenshot_pending()) take_pending_screenshot();
    present_window();
    count_presented_frame();
  }
  // A running ray-tracer animation gets the frame just drawn.
  if (pov_capture.flag) {
    pov_capture.frames++;
    // A frame that cannot be written ends the capture (the exporter said why).
    if (pov_add_animation_frame(pov_capture.frames) != 0) pov_capture.flag = 0;
  }
  update_fps_title();
  // A new video mode asked for during the frame is applied between frames.
  const PendingVideoMode *pending = get_pending_video_mode();
  if (pending->flag) {
    set_option(OPTION_WIDTH, pending->width);
    set_option(OPTION_HEIGHT, pending->height);
    apply_video_mode(false);
    clear_pending_video_mode();
  }
}

// ---- start-up and shutdown ----

void start_profile() {
  // The online rules start from the online preset.
  apply_rule_preset(1, get_online_rules());
  GameState *state = get_game_state();
  state->gameover_timelimit = 4;
  state->post_match_frame = 0;
  state->idle_deadline = 0;
  state->record_index = 0;
  state->replay_index = 0;
  get_local_state()->autosave_enabled = 1;
  matchmake_set_request(&matchmake_request, MATCHMAKE_DEFAULT_MODE, 0, 0, 0);
  // A saved login brings the user's own equipment, GUI textures and sounds.
  char user[LOGIN_FIELD_SIZE] = {};
  char password[LOGIN_FIELD_SIZE] = {};
  const bool logged_in = load_login(user, password) == 0;
  if (logged_in) {
    set_login_user(user);
    set_login_password(password);
    load_user_equipment();
    load_user_gui_textures();
    load_user_sounds();
    queueUserCustoms(get_user_folder_name());
  }
  // The user's start-up commands, then a clean console.
  console_exec_file("profile.kms");
  console_clear("");
  // A replay named on the command line goes straight to the game; otherwise the
  // main menu, or the login screen in front of it.
  if (command_line_replay[0] != '\0') {
    open_screen(SCREEN_GAME);
  } else if (logged_in) {
    open_screen(SCREEN_MAIN_MENU);
  } else {
    enter_screen(SCREEN_LOGIN, SCREEN_MAIN_MENU, 0);
  }
  set_window_title_text(KELMORAD_VERSION_TEXT);
}

// A second start in the same process begins from the same state as the first.
static void reset_loop_state() {
  running = 1;
  clear_quit_signal();
  clear_pending_video_mode();
  clear_quit_from_menu();
  saved_windowed_size = SavedWindowedSize{};
  pov_capture.flag = 0;
  pov_capture.frames = 0;
  fps_counter.started = 0;
  fps_counter.frames = 1;
  n_strncpyz(shown_title, "KELMORAD", sizeof shown_title);
  game_input_enabled = 1;
  camera_keys = 0;
  camera_drag = 0;
  frame_limit.limit = read_frame_limit();
  frame_limit.presented = 0;
}

void install_window_hooks() {
  // The window's renderers hold the scripts' texture slots and the cosmetics' trails
  // and flames: those libraries listen to each renderer's life from here on.
  install_texture_slot_renderer_listeners();
  install_effects_renderer_listeners();

  // The game's renderers open the font slots (the renderer's tests build some
  // without them).
  renderer_opens_fonts(true);

  register_shader_renderers();
  // The scene registers its passes when it is loaded; again here, so that the
  // renderer's table is filled by the start-up like every other.
  register_scene_with_renderer();
}

void sdl_main_loop(const AppCallbacks *callbacks) {
  reset_loop_state();
  // SIGINT, SIGTERM and SIGHUP end the game as a quit does, whatever runs: installed
  // with the settings and the history read (the watchdog may write them from here
  // on), before SDL starts, which is told to leave the signals to the game. Before
  // this a signal ends the process as the system's default does, the player's files
  // as they were: the game has changed nothing of them yet.
  install_quit_signal();

  // The chat cache is on unless the settings file turns it off.
  set_option(OPTION_CHATCACHE, 3);
  read_settings(get_config_store(), command_line_mod);
  // The store holds every setting from here on, as the player has them: what ends
  // the game before the first pass writes them all.
  keep_settings(get_config_store());
  // The recording buffers are sized by the settings just read.
  alloc_sound_events();
  if (option_value(OPTION_REPLAYCACHE)) alloc_replay_cache();
  alloc_speech_track();
  install_window_hooks();
  // Everything is installed and bound from here on: a hook, a console row or a Lua
  // function lost in a move stops every build at its start, with the list.
  abort_on_missing_bindings();
  lua_set_quit_check(quit_requested_while_script_runs);
  // The first start's size is chosen with SDL started and before the window, from
  // the command line and the defaults (the start-up profile runs later, in the
  // window): the window and its renderer are made once, at the size they keep.
  start_sdl();
  choose_first_start_size();
  init_sdl(option_value(OPTION_WIDTH), option_value(OPTION_HEIGHT));
  // The window exists from here on: the shader preset, the renderer, the GUI and
  // the user's profile need its GL context.
  world_shader_apply_preset();
  create_renderer();
  render_init_gl();
  // From here on frames follow: a player's folder of models is read beside them.
  render_read_folders_beside_frames(true);
  set_gui_manager(createGui());
  start_profile();
  if (callbacks && callbacks->init) callbacks->init();
  // The first frame's time counts from here, not from the start-up before it.
  frame_clock.last_tick = ticks();
  if (folder_access(".", R_OK | W_OK) != 0) {
    chat_print(
        "You don't have write permissions for Kelmorad folder. Some game features may not be "
        "available",
        MSGTYPE_INGAME);
  }
  SDL_StartTextInput();
  // The menu's Quit ends the loop after the pass it was chosen in, as the window's
  // close does.
  while (running && !quit_from_menu_requested() && !quit_signalled()) {
    // The scripts' hooks of one pass (its events and its drawing) share one
    // frame's budget.
    lua_host_new_frame(get_lua_host());
    process_events(callbacks);
    // The mixer's thread only reports the end of a track; the change happens here.
    music_poll();
    // A player's samples converted beside the frames take their slots here, and a
    // fighter's models read beside them their parts.
    poll_sound_loads();
    render_poll_custom_objects();
    run_frame(callbacks);
    // The settings as they stand, for whichever path ends the game: the quit
    // watchdog writes this store when the main thread does not come back.
    keep_settings(get_config_store());
  }

  // The game's end is this thread's, and so are its files (the settings here, the
  // history at the global objects' end), unless the quit watchdog, tired of waiting
  // for this thread after a quit signal, has claimed it: the watchdog writes them
  // and ends the process, and nothing here may touch them.
  if (claim_game_end(GameEnd::QUIT) != GameEnd::QUIT) {
    for (;;) pause();
  }
  // The downloads stop first, every running transfer's temporary file removed:
  // nothing is fetched for a game that ends, and the rest of the end (the scripts,
  // the renderer, the window, the sound) may take long enough after a quit signal
  // for the quit watchdog to end the process, which would leave the files behind.
  // The global objects' end stops them again, finding nothing.
  destroy_downloader();
  // Shutdown. Scripts that the shutdown fires run to their budget: the quit event
  // that ended the loop would stop each of them at once. They have a frame's
  // budget of their own.
  lua_set_quit_check(nullptr);
  lua_host_new_frame(get_lua_host());
  SDL_StopTextInput();
  // An animation still being captured is finished and put in place: it is written
  // under a temporary name until its capture ends.
  pov_end_animation();
  pov_capture.flag = 0;
  keep_settings(get_config_store());
  write_end_file(EndFile::SETTINGS, END_RECORDS_WAIT_SECONDS);
  if (callbacks && callbacks->exit) callbacks->exit();
  // No folder is put on a fighter now: what the model reader still holds goes, and
  // no model's tree of boxes is built for a game that ends (the build in the
  // builder's hands stops at its next step: the window is not kept waiting).
  render_end_folder_reads();
  ModelFillBuilds::end();
  render_read_folders_beside_frames(false);
  destroy_renderer();
  renderer_opens_fonts(false);
  free_cursors();
  // The window's SDL renderer or GL context, and the window, go here: after the
  // last GL object is gone with the renderer, and while SDL's video subsystem
  // still runs, which SDL_Quit below stops.
  destroy_window();
  // The device is closed whenever it was opened, even with sound switched off:
  // SDL_Quit would otherwise pull it from under the mixer, which would count it
  // open into the next start. Its closer ends a player's samples still in
  // conversion first; the chunks go last.
  const int audio_was_open = audio_device_is_open();
  close_audio_device();
  SDL_Quit();
  if (audio_was_open) free_sounds();
  destroyGui(gui_manager());
}

void start_main_loop(int, char **, int, int, const AppCallbacks *callbacks) {
  // No renderer exists yet, and no facade call may run without one: the shared
  // colour is written directly.
  clear_colour[0] = 1.0f;
  clear_colour[1] = 1.0f;
  clear_colour[2] = 1.0f;
  init_camera();
  sdl_main_loop(callbacks);
}

// ---- autoupdate ----

int read_autoupdate_file(const char *path) {
  FILE *file = path ? fopen(path, "r") : nullptr;
  if (!file) {
    fprintf(stderr, "Failed to open autoupdate file %s\n", path ? path : "(null)");
    return 1;
  }
  char line[AUTOUPDATE_LINE_SIZE];
  while (fgets(line, sizeof line, file)) {
    // A line too long for the buffer is dropped whole rather than read as two.
    if (!strchr(line, '\n') && !feof(file)) {
      int c;
      while ((c = fgetc(file)) != EOF && c != '\n') {
      }
      continue;
    }
    if (line[0] == '#') continue;
    char name[256] = {};
    if (sscanf(line, "%*s %255s %*s", name) == 1) {
      const size_t n = strlen(name);
      // A mod already here stays; the name only becomes a path when it is safe.
      if (n > 4 && strcmp(name + n - 4, ".kmm") == 0 && is_safe_path(name, 1) &&
          file_exists(name)) {
        continue;
      }
    }
    line[strcspn(line, "\r\n")] = '\0';
    queueDownloadLine(line);
  }
  fclose(file);
  return 0;
}
