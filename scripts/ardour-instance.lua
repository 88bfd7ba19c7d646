-- Run by check-ardour-scan.sh inside ardour7-lua: makes an instance of the
-- scanned bundle in a new session and prints what Ardour reads from it.
local s = create_session(os.getenv("ZIQ_ARDOUR_SESSION"), "scan", 44100)
if not s then print("no session") return end
for p in ARDOUR.LuaAPI.list_plugins():iter() do
  if p.name == "Quendralux" then
    print("class:", p.name, "category:", p.category, "inputs:", p.n_inputs:n_audio(), "outputs:", p.n_outputs:n_audio())
    local psets = p:get_presets()
    print("programs:", psets:size())
    for pset in psets:iter() do print("program:", pset.label) end
  end
end
local proc = ARDOUR.LuaAPI.new_plugin(s, "Quendralux", ARDOUR.PluginType.VST3, "")
if proc:isnil() then print("no instance") close_session() return end
local plug = proc:to_insert():plugin(0)
print("parameters:", plug:parameter_count())
for i = 0, plug:parameter_count() - 1 do print("parameter:", i, plug:parameter_label(i)) end
local ps = plug:preset_by_label("Grand Hall")
if ps and ps.valid then
  plug:load_preset(ps)
  print("loaded program:", plug:last_preset().label)
end
close_session()
