-- The game's own work asked for without end: a new game, over and over. The time
-- of the game's work is not the script's, but the entry as a whole has its wall.
while true do
  start_new_game()
end
