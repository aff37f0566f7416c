-- The fight school's lessons share this file. A lesson is a title and a list of
-- steps; each step says what to do and tests whether it is done. The step on hand
-- shows in a box at the top of the screen, and the chat says each step as it comes
-- and each one the player finishes.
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
-- past the last once all are done) and lesson_frames (frames drawn).

local LESSON_HOOKS = "lesson"

-- The box behind the step's text, and the text inside it.
local BOX_WIDTH = 560
local BOX_HEIGHT = 96
local BOX_TOP = 64
local PAD = 12
local LINE = 22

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
    local width = get_window_size()
    local x = math.floor((width - BOX_WIDTH) / 2)
    set_color(0.06, 0.06, 0.08, 0.8)
    draw_quad(x, BOX_TOP, BOX_WIDTH, BOX_HEIGHT)
    set_color(1, 1, 1, 1)
    local step = steps[lesson_step]
    local heading = title
    local text = "Lesson complete. Escape opens the menu."
    if step ~= nil then
      heading = string.format("%s - step %d of %d", title, lesson_step, #steps)
      text = step.text
    end
    draw_text(heading, x + PAD, BOX_TOP + PAD - 4, FONTS.SMALL)
    draw_boxed_text(text, x + PAD, BOX_TOP + PAD + LINE, BOX_WIDTH - 2 * PAD, BOX_HEIGHT - 2 * PAD - LINE,
                    LINE, FONTS.SMALL)
  end)
  add_hook("leave_game", LESSON_HOOKS, function()
    remove_hooks(LESSON_HOOKS)
  end)
end
