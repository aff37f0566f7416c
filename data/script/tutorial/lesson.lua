-- The fight school's lessons share this file. A lesson is a title and a list of
-- steps; each step says what to do and tests whether it is done. The step on hand
-- shows in a box beside the fighters (never over them: see place_box), and the chat
-- says each step as it comes and each one the player finishes.
--
--   run_lesson(title, steps)
--
-- Each step is a table:
--   text   what the player is asked to do
--   done   function(event, ...) returning true once the step is done; it is asked
--          on every event below with that event's arguments:
--            "frame"         each drawn frame, no arguments
--            "joint_select"  player, joint (-1 for none) under the pointer
--            "exit_freeze"   a turn was committed and plays
--            "end_game"      the match ended
--   praise (optional) a line for the chat once the step is done
--
-- The lesson keeps its progress in the globals lesson_step (the step on hand, one
-- past the last once all are done), lesson_frames (frames drawn) and lesson_text
-- (what the box shows under its heading).

local LESSON_HOOKS = "lesson"

-- The box behind the step's text, and the text inside it. The box is as tall as its
-- text wraps to.
local PAD = 12
local LINE = 22
-- The box stands in one of three places: a column at the right or the left edge,
-- below the fighters' scores and names, or a strip across the top between them. The
-- HUD leaves these free: the chat is at the bottom left, the joint line and the
-- prompts at the bottom middle.
local COLUMN_WIDTH = 320     -- at most; a quarter of a narrower window
local COLUMN_TOP = 90
local STRIP_WIDTH = 560
local STRIP_TOP = 8
local EDGE = 8               -- from the window's edge
local CLEARANCE = 8          -- kept free around each fighter

-- Tests for the usual steps: the event came; a frame in which test() holds; a
-- turn played that is at least the n-th of the lesson.
function after(event)
  return function(e)
    return e == event
  end
end

function on_frame(test)
  return function(e)
    return e == "frame" and test()
  end
end

function after_turns(n)
  return function(e)
    return e == "exit_freeze" and lesson_turns() >= n
  end
end

-- True when any joint of fighter 0 is in the given state.
function any_joint_in(state)
  for _, j in pairs(JOINTS) do
    if get_joint_info(0, j).state == state then
      return true
    end
  end
  return false
end

-- True when every joint of fighter 0 is in the given state.
function every_joint_in(state)
  for _, j in pairs(JOINTS) do
    if get_joint_info(0, j).state ~= state then
      return false
    end
  end
  return true
end

-- True when a joint of fighter 0 will contract or extend in the coming turn.
function a_joint_moves()
  return any_joint_in(JOINT_STATE.FORWARD) or any_joint_in(JOINT_STATE.BACK)
end

-- True while one of fighter 0's hands is set to grip.
function a_hand_grips()
  return get_grip_info(0, BODYPARTS.R_HAND) ~= 0 or get_grip_info(0, BODYPARTS.L_HAND) ~= 0
end

-- ---- where the box stands ----

-- The window rectangle a fighter covers: every body part and joint, each taken as
-- the cube around its bounding sphere, projected corner by corner (a shape lies
-- inside the cube, so its picture lies inside the corners' rectangle). Returns
-- left, top, right, bottom.
local function fighter_extent(player)
  local left, top, right, bottom = math.huge, math.huge, -math.huge, -math.huge
  local function cover(x, y, z, r)
    for dx = -1, 1, 2 do
      for dy = -1, 1, 2 do
        for dz = -1, 1, 2 do
          local sx, sy = get_screen_pos(x + dx * r, y + dy * r, z + dz * r)
          left, right = math.min(left, sx), math.max(right, sx)
          top, bottom = math.min(top, sy), math.max(bottom, sy)
        end
      end
    end
  end
  for _, b in pairs(BODYPARTS) do
    local body = get_body_info(player, b)
    local s = body.sides
    -- A box has three lengths; a capsule its radius and length; a sphere its radius.
    local r = s.z > 0 and 0.5 * math.sqrt(s.x * s.x + s.y * s.y + s.z * s.z) or s.x + 0.5 * s.y
    cover(body.pos.x, body.pos.y, body.pos.z, r)
  end
  for _, j in pairs(JOINTS) do
    local x, y, z = get_joint_pos(player, j)
    cover(x, y, z, get_joint_radius(player, j))
  end
  return left, top, right, bottom
end

-- The area two rectangles {x, y, w, h} and {left, top, right, bottom} share.
local function overlap(box, e)
  local w = math.min(box.x + box.w, e[3]) - math.max(box.x, e[1])
  local h = math.min(box.y + box.h, e[4]) - math.max(box.y, e[2])
  return (w > 0 and h > 0) and w * h or 0
end

-- The lines text wraps to within width, word by word (a word wider than the width
-- keeps a line of its own).
local function wrap(text, width, font)
  local lines, line = {}, nil
  for word in string.gmatch(text, "%S+") do
    local longer = line and (line .. " " .. word) or word
    if line ~= nil and get_string_length(longer, font) > width then
      table.insert(lines, line)
      line = word
    else
      line = longer
    end
  end
  table.insert(lines, line or "")
  return lines
end

-- The box for this frame: the place it stood last frame while that stays clear of
-- both fighters, else the first clear one of the right column, the left column and
-- the top strip, else the one that hides the least of them. A place is chosen
-- afresh only when the fighters move into it, so the box does not jump between two
-- clear places. Each place is sized for its own width's wrap of the text.
local place = nil
local function place_box(text)
  local width, height = get_window_size()
  local column = math.min(COLUMN_WIDTH, math.floor(width / 4))
  local strip = math.min(STRIP_WIDTH, width - 2 * EDGE)
  local places = {
    { name = "right", x = width - EDGE - column, y = COLUMN_TOP, w = column },
    { name = "left", x = EDGE, y = COLUMN_TOP, w = column },
    { name = "top", x = math.floor((width - strip) / 2), y = STRIP_TOP, w = strip },
  }
  local fighters = {}
  for player = 0, 1 do
    local l, t, r, b = fighter_extent(player)
    fighters[player + 1] = { l - CLEARANCE, t - CLEARANCE, r + CLEARANCE, b + CLEARANCE }
  end
  local best, best_hidden = nil, math.huge
  for _, p in ipairs(places) do
    p.lines = wrap(text, p.w - 2 * PAD, FONTS.SMALL)
    p.h = 2 * PAD + LINE * (#p.lines + 1)
    p.hidden = overlap(p, fighters[1]) + overlap(p, fighters[2])
    if p.name == place and p.hidden == 0 then
      return p
    end
    if p.hidden < best_hidden then
      best, best_hidden = p, p.hidden
    end
  end
  place = best.name
  return best
end

function run_lesson(title, steps)
  lesson_step = 1
  lesson_frames = 0
  local turns = 0

  local function say_step()
    local step = steps[lesson_step]
    if step ~= nil then
      echo(string.format("%s, step %d of %d: %s", title, lesson_step, #steps, step.text))
    else
      echo(title .. ": lesson complete. Escape opens the menu; Fight School has the next lesson.")
    end
  end

  local function offer(event, ...)
    local step = steps[lesson_step]
    if step == nil or not step.done(event, ...) then
      return
    end
    if step.praise ~= nil then
      echo(step.praise)
    end
    lesson_step = lesson_step + 1
    say_step()
  end

  -- Turns played so far in this lesson, for the steps that count them.
  function lesson_turns()
    return turns
  end

  add_hook("new_game", LESSON_HOOKS, function()
    lesson_step = 1
    turns = 0
    echo("Fight School: " .. title)
    say_step()
  end)
  add_hook("joint_select", LESSON_HOOKS, function(player, joint)
    offer("joint_select", player, joint)
  end)
  add_hook("exit_freeze", LESSON_HOOKS, function()
    turns = turns + 1
    offer("exit_freeze")
  end)
  add_hook("end_game", LESSON_HOOKS, function()
    offer("end_game")
  end)
  add_hook("draw2d", LESSON_HOOKS, function()
    lesson_frames = lesson_frames + 1
    offer("frame")
    local step = steps[lesson_step]
    local heading = title
    local text = "Lesson complete. Escape opens the menu."
    if step ~= nil then
      heading = string.format("%s - step %d of %d", title, lesson_step, #steps)
      text = step.text
    end
    lesson_text = text
    local box = place_box(text)
    set_color(0.06, 0.06, 0.08, 0.8)
    draw_quad(box.x, box.y, box.w, box.h)
    set_color(1, 1, 1, 1)
    draw_text(heading, box.x + PAD, box.y + PAD - 4, FONTS.SMALL)
    for i, line in ipairs(box.lines) do
      draw_text(line, box.x + PAD, box.y + PAD + LINE * i, FONTS.SMALL)
    end
  end)
  add_hook("leave_game", LESSON_HOOKS, function()
    remove_hooks(LESSON_HOOKS)
  end)
end
