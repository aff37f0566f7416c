-- Fight School, "Kelmorad Tutorial": the joints. Kelm moves only through his
-- joints; this lesson finds one, changes it and plays the turn.
dofile("data/script/tutorial/lesson.lua")

run_lesson("Joints", {
  {
    text = "Kelm moves through his joints, the balls between his body parts. Point at one of them with the mouse: its state and name show at the bottom of the screen.",
    done = function(event, player, joint)
      return event == "joint_select" and player == 0 and joint ~= nil and joint >= 0
    end,
    praise = "That is a joint. Each one can contract, extend, hold or relax.",
  },
  {
    text = "Click the joint (or press Z while pointing at it) to make it contract or extend. The ghost shows where kelm will end up.",
    done = on_frame(a_joint_moves),
    praise = "The joint will move when the turn plays.",
  },
  {
    text = "Press Space to play the turn: the frames run and kelm moves as planned.",
    done = after("exit_freeze"),
    praise = "Each turn you plan the joints, then Space plays it.",
  },
  {
    text = "Plan and play turns until the match ends. The one who deals more damage wins.",
    done = after("end_game"),
  },
})
