-- Fight School, "Challenge Ziz": a match against ziz, who plays a move of his own
-- every turn. Whoever deals more damage by the end wins.
local CHALLENGE_HOOKS = "challenge"

-- Ziz's moves, one a turn, in this order and then again; joints not named keep the
-- state of the turn before.
local F, B, H, R = JOINT_STATE.FORWARD, JOINT_STATE.BACK, JOINT_STATE.HOLD, JOINT_STATE.RELAX
local MOVES = {
  { R_SHOULDER = F, L_SHOULDER = F, R_ELBOW = B, L_ELBOW = B, ABS = F },
  { R_HIP = F, L_HIP = B, R_KNEE = B, L_KNEE = F, LUMBAR = F },
  { R_PECS = F, R_SHOULDER = B, R_ELBOW = F, CHEST = F, grip = true },
  { R_HIP = B, L_HIP = F, R_KNEE = F, L_GLUTE = F, NECK = H },
  { L_PECS = F, L_SHOULDER = B, L_ELBOW = F, CHEST = B, ABS = R },
  { R_GLUTE = F, L_GLUTE = B, R_ANKLE = F, L_ANKLE = B, grip = false },
}

local turn = 0

local function play_next_move()
  turn = turn + 1
  local move = MOVES[(turn - 1) % #MOVES + 1]
  for name, state in pairs(move) do
    if JOINTS[name] ~= nil then
      set_joint_state(1, JOINTS[name], state)
    end
  end
  if move.grip ~= nil then
    local grip = move.grip and 1 or 0
    set_grip_info(1, BODYPARTS.R_HAND, grip)
    set_grip_info(1, BODYPARTS.L_HAND, grip)
  end
end

-- A fresh match; then ziz plans his first move.
start_new_game()
echo("Challenge Ziz: ziz fights back this time. Deal more damage than he does before the match ends.")
play_next_move()

add_hook("enter_freeze", CHALLENGE_HOOKS, play_next_move)
add_hook("end_game", CHALLENGE_HOOKS, function()
  local winner = get_world_state().winner
  if winner == 0 then
    echo("You beat ziz! Challenge complete.")
  elseif winner == 1 then
    echo("Ziz wins this time. Fight School > Challenge Ziz to try again.")
  else
    echo("A draw. Fight School > Challenge Ziz to settle it.")
  end
end)
-- The turn line stands at the top between the fighters' scores, above their heads,
-- dark on the light sky as the HUD's own texts are.
add_hook("draw2d", CHALLENGE_HOOKS, function()
  set_color(0.1, 0.1, 0.12, 1)
  draw_centered_text(string.format("Challenge Ziz - turn %d", turn), 24, FONTS.SMALL)
  challenge_frames = (challenge_frames or 0) + 1
end)
add_hook("leave_game", CHALLENGE_HOOKS, function()
  remove_hooks(CHALLENGE_HOOKS)
end)
