-- The first fight of a new player: what a turn is, in three steps. Fight School in
-- the main menu has the longer lessons.
dofile("data/script/tutorial/lesson.lua")

run_lesson("First fight", {
  {
    text = "Welcome to Kelmorad. The game is frozen while you plan: click one of kelm's joints to change it.",
    done = function(event)
      return event == "frame" and (any_joint_in(JOINT_STATE.FORWARD) or any_joint_in(JOINT_STATE.BACK))
    end,
  },
  {
    text = "Now press Space: the turn plays and kelm carries out your plan.",
    done = function(event)
      return event == "exit_freeze"
    end,
    praise = "That is a turn: plan, then play.",
  },
  {
    text = "Fight on until the match ends. Fight School in the main menu teaches the rest.",
    done = function(event)
      return event == "end_game"
    end,
  },
})
