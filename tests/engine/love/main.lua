-- Run by love_test.sh with walk.png, the sample's sheet, in the save folder's place (the game's
-- folder): the README's quads, each drawn into a canvas as a game draws it, against the PNG's cell.
function love.load()
  -- The README's lines.
  local sheet = love.graphics.newImage("walk.png")
  sheet:setFilter("nearest", "nearest")
  local w, h, columns = 64, 64, 11      -- meta.layout: the cell's size, the cells to a row
  local quads = {}
  for k = 0, 87 do
    quads[k] = love.graphics.newQuad(k % columns * w, math.floor(k / columns) * h, w, h, sheet:getDimensions())
  end
  -- Direction d (0 SW .. 7 W), step s: love.graphics.draw(sheet, quads[d * 11 + s], x, y)

  local pixels = love.image.newImageData("walk.png")
  local canvas = love.graphics.newCanvas(w, h)
  local differ = 0
  for k = 0, 87 do
    love.graphics.setCanvas(canvas)
    love.graphics.clear(0, 0, 0, 0)
    love.graphics.setBlendMode("replace")
    love.graphics.draw(sheet, quads[k], 0, 0)
    love.graphics.setCanvas()
    local drawn = canvas:newImageData()
    local x0, y0 = k % columns * w, math.floor(k / columns) * h
    for y = 0, h - 1 do
      for x = 0, w - 1 do
        local r, g, b, a = drawn:getPixel(x, y)
        local wr, wg, wb, wa = pixels:getPixel(x0 + x, y0 + y)
        local same = (wa == 0 and a == 0) or (a == wa and r == wr and g == wg and b == wb)
        if not same then
          differ = differ + 1
          if differ <= 5 then
            print(string.format("love: frame %d at %d, %d: drew %s %s %s %s, the sheet has %s %s %s %s",
                                k, x, y, r, g, b, a, wr, wg, wb, wa))
          end
        end
      end
    end
  end
  print(string.format("love: 88 quads drawn, %d pixels differ", differ))
  love.event.quit(differ == 0 and 0 or 1)
end

-- A failure ends the run instead of showing LÖVE's error screen.
function love.errorhandler(message)
  print("love: " .. tostring(message))
  os.exit(1)
end
