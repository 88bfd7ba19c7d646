-- Run by check-ardour-scan.sh inside ardour7-lua, twice: "save" makes a
-- session with the plug-in on a track, a program and a changed parameter,
-- and saves it; "load" opens it in a new process (Ardour's engine does not
-- restart cleanly within one) and prints what came back.
local dir = os.getenv("ZIQ_ARDOUR_SESSION")
if os.getenv("ZIQ_ARDOUR_STEP") == "save" then
  local s = create_session(dir, "state", 44100)
  if not s then print("no session") return end
  local tl = s:new_audio_track(2, 2, nil, 1, "verb", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  local proc = ARDOUR.LuaAPI.new_plugin(s, "Quendralux", ARDOUR.PluginType.VST3, "")
  tl:front():add_processor_by_index(proc, 0, nil, true)
  local plug = proc:to_insert():plugin(0)
  local ps = plug:preset_by_label("Warm Hall")
  if ps and ps.valid then plug:load_preset(ps) end
  ARDOUR.LuaAPI.set_processor_param(proc, 3, 0.25)
  print("set Time:", ARDOUR.LuaAPI.get_processor_param(proc, 3))
  s:save_state("", false, false, false, false, false)
  close_session()
else
  local s = load_session(dir, "state")
  if not s then print("no reload") return end
  local p = s:route_by_name("verb"):nth_plugin(0)
  print("restored Time:", ARDOUR.LuaAPI.get_processor_param(p, 3))
  print("restored program:", p:to_insert():plugin(0):last_preset().label)
  close_session()
end
