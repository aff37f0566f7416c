-- Fight School, "Advanced Moves": grips and turns. A hand set to grip holds on to
-- whatever it touches; a match is a string of turns, each planned while the game
-- is frozen.
dofile("data/script/tutorial/lesson.lua")

run_lesson("Grips and turns", {
  {
    text = "Click one of kelm's hands (or press V for both): a gripping hand holds on to whatever it touches.",
    done = on_frame(a_hand_grips),
    praise = "The hand will grip on contact. Click it again to let go.",
  },
  {
    text = "Move your arms towards ziz with a few joints, then press Space to play the turn.",
    done = after("exit_freeze"),
  },
  {
    text = "Each turn is a few frames long. Plan and play two more turns: you may change any joint every turn.",
    done = after_turns(3),
    praise = "Turn by turn you build a move.",
  },
  {
    text = "Play on to the end of the match: grab ziz and throw him.",
    done = after("end_game"),
  },
})
