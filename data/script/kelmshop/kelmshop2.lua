-- KelmShop: kelm on show in the shop's own scene, turning slowly, with the colours
-- he wears listed beside him. The mouse wheel tries the colours of the colour table
-- on his torso; nothing tried here is saved, and the next game wears the player's
-- own colours again. Escape leaves the shop for the main menu over a plain game.
local SHOP_HOOKS = "kelmshop"
local COLOURS = 130    -- rows of the colour table
local SPIN = 0.25      -- degrees the view turns each frame
local SIDE_ANGLE = 10  -- degrees the shop camera looks past kelm's chest
local ESCAPE = 27      -- the key code scripts get for Escape

local PANEL_WIDTH = 300
local PANEL_TOP = 80
local ROW = 24
local SWATCH = 16

-- The rows of the panel: the caption and the field of set_kelmshop's table.
local WORN = {
  { "Torso", "torso_color" },
  { "Blood", "blood_color" },
  { "Ghost", "ghost_color" },
  { "Ground impact", "impact_color" },
  { "Gradient", "grad_pri_color" },
  { "Second gradient", "grad_sec_color" },
}

local angle = 150
local tried = nil  -- the colour row on kelm's torso while trying, else nil
local open = false
local side_camera = false  -- the shop's camera is the game's

-- The colour row's name, or nil for a number outside the table.
local function colour_name(index)
  if index == nil or index < 0 or index >= COLOURS then
    return nil
  end
  return get_color_info(index).name
end

local function draw_swatch(index, x, y)
  if colour_name(index) == nil then
    return
  end
  local c = get_color_info(index)
  set_color(c.r, c.g, c.b, 1)
  draw_quad(x, y, SWATCH, SWATCH)
end

local function take_camera()
  start_kelmshop_camera(SIDE_ANGLE)
  side_camera = true
end

-- The default camera again. A new game sets up its view only from the default
-- camera, so the camera goes back before the game is left (leave_game, below), not
-- once the next one has begun.
local function hand_back_camera()
  if side_camera then
    side_camera = false
    reset_camera(1)
  end
end

add_hook("play", SHOP_HOOKS, function()
  take_camera()
  open = true
  shop_open = 1
  echo("Welcome to KelmShop. Turn the mouse wheel to try colours on kelm; Escape leaves the shop.")
end)

-- Whatever leaves the scene's game without closing the shop (R watches it again from
-- its first frame) hands the camera back; it is taken again before the next frame
-- is drawn.
add_hook("camera", SHOP_HOOKS, function()
  if not side_camera then
    take_camera()
  end
  angle = (angle + SPIN) % 360
  set_camera_angle(angle)
  return 0
end)

add_hook("leave_game", SHOP_HOOKS, hand_back_camera)

-- Escape: a plain game takes the scene's place (its start closes the shop, below),
-- and the key's release then opens the main menu over it, as Escape does in any game.
add_hook("key_down", SHOP_HOOKS, function(key)
  if key ~= ESCAPE then
    return 0
  end
  start_new_game()
  return 1
end)

add_hook("mouse_button_down", SHOP_HOOKS, function(button)
  if button ~= 4 and button ~= 5 then
    return 0
  end
  local worn = set_kelmshop(0).torso_color
  local from = tried or worn or 0
  tried = (from + (button == 4 and 1 or -1)) % COLOURS
  set_torso_color(0, tried)
  return 1
end)

add_hook("draw2d", SHOP_HOOKS, function()
  shop_frames = (shop_frames or 0) + 1
  local width, height = get_window_size()
  local x = width - PANEL_WIDTH - 20
  local rows = #WORN + 4
  set_color(0.06, 0.06, 0.08, 0.8)
  draw_quad(x, PANEL_TOP, PANEL_WIDTH, rows * ROW + 20)
  set_color(1, 1, 1, 1)
  draw_text("KelmShop", x + 12, PANEL_TOP + 8, FONTS.MEDIUM)
  local worn = set_kelmshop(0)
  local y = PANEL_TOP + 8 + 2 * ROW
  for _, row in ipairs(WORN) do
    set_color(1, 1, 1, 1)
    draw_text(row[1], x + 12, y, FONTS.SMALL)
    draw_swatch(worn[row[2]], x + 150, y + 2)
    set_color(1, 1, 1, 1)
    draw_text(colour_name(worn[row[2]]) or "-", x + 174, y, FONTS.SMALL)
    y = y + ROW
  end
  set_color(1, 1, 1, 1)
  local hint = "Mouse wheel: try a torso colour"
  if tried ~= nil then
    hint = "Trying " .. (colour_name(tried) or "?") .. " - not saved"
  end
  draw_text(hint, x + 12, y + ROW / 2, FONTS.SMALL)
end)

-- The shop ends when another game starts (Escape starts one), when another script
-- is loaded, or when its hooks are removed ("/removehooks kelmshop" runs its unload
-- function too); its own replay restarting is no new game.
local function close_shop()
  if not open then
    return
  end
  open = false
  shop_open = 0
  hand_back_camera()
  uninit_kelmshop()
  remove_hooks(SHOP_HOOKS)
end
add_hook("match_begin", SHOP_HOOKS, close_shop)
add_hook("unload", SHOP_HOOKS, close_shop)
