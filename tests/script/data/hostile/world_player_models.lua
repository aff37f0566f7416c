-- A player's folder put on both fighters with load_player: custom/<ARG1>/ (kelmmodels
-- without an argument), whose item.dat puts a model on every body part. The game
-- loads the folder as a player's own, not the script's, so its models are never
-- charged to the script: what bounds them is the bound on every body-part model at
-- its load. The test or benchmark that loads this script writes the folder first.
local name = ARG1 or "kelmmodels"
load_player(0, name)
load_player(1, name)
