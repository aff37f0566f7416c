-- Fight School, "Basic Training": holding and relaxing. A held joint keeps its
-- angle against any force; a relaxed one goes limp.
dofile("data/script/tutorial/lesson.lua")

run_lesson("Hold and relax", {
  {
    text = "A relaxed joint lets go, a held one keeps its angle. Press C to make every joint of kelm hold.",
    done = on_frame(function()
      return every_joint_in(JOINT_STATE.HOLD)
    end),
    praise = "Kelm holds every joint and stands firm.",
  },
  {
    text = "Point at a joint and press X: it relaxes. X again holds it.",
    done = on_frame(function()
      return any_joint_in(JOINT_STATE.RELAX) and any_joint_in(JOINT_STATE.HOLD)
    end),
    praise = "Relaxed joints give way; use them to fall or to absorb a blow.",
  },
  {
    text = "Press Space to play the turn and watch the relaxed joint give way.",
    done = after("exit_freeze"),
  },
  {
    text = "Press C again: every joint relaxes. Play two more turns with Space and see kelm fall.",
    done = after_turns(3),
    praise = "Holding keeps you standing; relaxing lets you fall or swing.",
  },
})
