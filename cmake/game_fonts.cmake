# The game's three font files and where they come from: Debian's font packages
# (scripts/setup installs them). Read by game_dir.cmake at configure time and by
# lay_out_game.cmake, which copies them into a game directory.
#
# Each entry: the name the game opens in data/fonts | the Debian font file | the
# package, whose copyright file goes beside the fonts as data/fonts/<package>.copyright.
#
#   kelmorad.ttf  the big and medium slots (titles, scores, menus, window buttons):
#                 Liberation Sans Narrow Bold, narrow enough for the buttons the
#                 windows place by fixed numbers ("Advanced" beside "Cancel" and "OK"
#                 in 300 pixels)
#   ascii.ttf     the small slot (the chat, and every widget's own caption): FreeSans,
#                 whose line of 15 pixels at 15 points lets a text field stand in the
#                 windows' rows of 20 pixels and fill the library's title bar
#   misc.ttf      the fourth slot (the menu's marker): DejaVu Sans Condensed Bold
set(KELMORAD_FONTS
  "kelmorad.ttf|/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Bold.ttf|fonts-liberation"
  "ascii.ttf|/usr/share/fonts/truetype/freefont/FreeSans.ttf|fonts-freefont-ttf"
  "misc.ttf|/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf|fonts-dejavu-core")
