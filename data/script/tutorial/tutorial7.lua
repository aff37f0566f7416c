-- Fight School, "Basic Training": holding and relaxing. A held joint keeps its
-- angle against any force; a relaxed one goes limp.
dofile("data/script/tutorial/lesson.lua")

run_lesson("Hold and relax", {
  {
    text = "A relaxed joint lets go, a held one keeps its angle. Press C to make every joint of kelm hold.",
    done = function(event)
      return event == "frame" and every_joint_in(JOINT_STATE.HOLD)
    end,
    praise = "Kelm holds every joint and stands firm.",
  },
  {
    text = "Point at a joint and press X: it relaxes. X again holds it.",
    done = function(event)
      return event == "frame" and any_joint_in(JOINT_STATE.RELAX) and any_joint_in(JOINT_STATE.HOLD)
    end,
    praise = "Relaxed joints give way; use them to fall or to absorb a blow.",
  },
  {
    text = "Press Space to play the turn and watch the relaxed joint give way.",
    done = function(event)
      return event == "exit_freeze"
    end,
  },
  {
    text = "Press C again: every joint relaxes. Play two more turns with Space and see kelm fall.",
    done = function(event)
      return event == "exit_freeze" and lesson_turns() >= 3
    end,
    praise = "Holding keeps you standing; relaxing lets you fall or swing.",
  },
})
