# Run by godot3_test.sh in a project holding sheet.png, sheet.tres and the same sheet's JSON data
# as data.json: draws every frame of every animation of the SpriteFrames resource with an
# AnimatedSprite into a viewport of the frame's size and compares what Godot drew with the
# frame's cell of the PNG as the file holds it, where the data's rectangle says it is (a trimmed
# frame's box where spriteSourceSize puts it in the frame, transparent around it).
extends SceneTree

var frames
var cells = {}  # animation name: the data's rectangles of its frames
var boxes = {}  # animation name: where each frame's rectangle lies in the frame
var sheet = Image.new()
var viewport = Viewport.new()
var sprite = AnimatedSprite.new()
var names
var animation = 0
var frame = 0
var settle = 0
var checked = 0
var failures = 0

func _init():
	frames = load("res://sheet.tres")
	if frames == null or sheet.load("res://sheet.png") != OK:
		print("godot3: cannot load sheet.tres or sheet.png")
		quit(2)
		return
	sheet.convert(Image.FORMAT_RGBA8)
	var file = File.new()
	file.open("res://data.json", File.READ)
	var data = parse_json(file.get_as_text())
	file.close()
	for tag in data["meta"]["frameTags"]:
		var rects = []
		var inside = []
		for k in range(int(tag["from"]), int(tag["to"]) + 1):
			var r = data["frames"][k]["frame"]
			var s = data["frames"][k]["spriteSourceSize"]
			rects.append(Rect2(r["x"], r["y"], r["w"], r["h"]))
			inside.append(Rect2(s["x"], s["y"], s["w"], s["h"]))
		cells[tag["name"]] = rects
		boxes[tag["name"]] = inside
	names = frames.get_animation_names()
	if names.size() != cells.size():
		print("godot3: %d animations, %d tags in the data" % [names.size(), cells.size()])
		quit(1)
		return
	var size = data["frames"][0]["sourceSize"]
	viewport.size = Vector2(size["w"], size["h"])
	viewport.transparent_bg = true
	viewport.usage = Viewport.USAGE_2D
	viewport.render_target_v_flip = true
	viewport.render_target_update_mode = Viewport.UPDATE_ALWAYS
	get_root().add_child(viewport)
	sprite.frames = frames
	sprite.centered = false
	viewport.add_child(sprite)
	show_frame()

func show_frame():
	sprite.animation = names[animation]
	sprite.playing = false
	sprite.frame = frame
	settle = 3

func fail(text):
	failures += 1
	if failures <= 10:
		print("godot3: ", text)

func compare():
	var name = names[animation]
	var region = cells[name][frame]
	var box = boxes[name][frame]
	var drawn = viewport.get_texture().get_data()
	drawn.convert(Image.FORMAT_RGBA8)
	drawn.lock()
	sheet.lock()
	for y in range(int(viewport.size.y)):
		for x in range(int(viewport.size.x)):
			var want = Color(0, 0, 0, 0)
			if box.has_point(Vector2(x, y)):
				want = sheet.get_pixel(int(region.position.x + x - box.position.x), int(region.position.y + y - box.position.y))
			var got = drawn.get_pixel(x, y)
			var same
			if want.a8 == 0:
				same = got.a8 == 0
			else:
				same = got.a8 == 255 and got.r8 == want.r8 and got.g8 == want.g8 and got.b8 == want.b8
			if not same:
				fail("%s frame %d at %d, %d: drew %s, the sheet has %s" % [name, frame, x, y, got, want])
				drawn.unlock()
				sheet.unlock()
				return
	drawn.unlock()
	sheet.unlock()
	checked += 1

func _idle(_delta):
	if settle > 0:
		settle -= 1
		return false
	compare()
	frame += 1
	if frame == frames.get_frame_count(names[animation]):
		var name = names[animation]
		if frame != cells[name].size() or not frames.get_animation_loop(name) or frames.get_animation_speed(name) != float(OS.get_environment("SPEED")):
			fail("%s: loop %s, speed %s" % [name, frames.get_animation_loop(name), frames.get_animation_speed(name)])
		frame = 0
		animation += 1
		if animation == names.size():
			print("godot3: %d frames of %d animations drawn, %d differ" % [checked, names.size(), failures])
			quit(1 if failures > 0 else 0)
			return true
	show_frame()
	return false
