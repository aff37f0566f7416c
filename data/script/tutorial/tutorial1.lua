-- The first fight of a new player: what a turn is, in three steps. Fight School in
-- the main menu has the longer lessons.
dofile("data/script/tutorial/lesson.lua")

run_lesson("First fight", {
  {
    text = "Welcome to Kelmorad. The game is frozen while you plan: click one of kelm's joints to change it.",
    done = on_frame(a_joint_moves),
  },
  {
    text = "Now press Space: the turn plays and kelm carries out your plan.",
    done = after("exit_freeze"),
    praise = "That is a turn: plan, then play.",
  },
  {
    text = "Fight on until the match ends. Fight School in the main menu teaches the rest.",
    done = after("end_game"),
  },
})
