-- Fight School, "Advanced Moves": grips and turns. A hand set to grip holds on to
-- whatever it touches; a match is a string of turns, each planned while the game
-- is frozen.
dofile("data/script/tutorial/lesson.lua")

run_lesson("Grips and turns", {
  {
    text = "Click one of kelm's hands (or press V for both): a gripping hand holds on to whatever it touches.",
    done = function(event)
      return event == "frame" and a_hand_grips()
    end,
    praise = "The hand will grip on contact. Click it again to let go.",
  },
  {
    text = "Move your arms towards ziz with a few joints, then press Space to play the turn.",
    done = function(event)
      return event == "exit_freeze"
    end,
  },
  {
    text = "Each turn is a few frames long. Plan and play two more turns: you may change any joint every turn.",
    done = function(event)
      return event == "exit_freeze" and lesson_turns() >= 3
    end,
    praise = "Turn by turn you build a move.",
  },
  {
    text = "Play on to the end of the match: grab ziz and throw him.",
    done = function(event)
      return event == "end_game"
    end,
  },
})
