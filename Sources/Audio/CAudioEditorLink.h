#pragma once
// What the plug-in core needs of the audio end of the editor protocol (the
// interface base, which lives with the protocol above the audio area): the
// messages the core raises, its data provider, and a way to stop editor
// messages before the instance tree goes.
namespace ziq {

class CAudioInterfaceDataProvider;

class CAudioEditorLink {
public:
    static constexpr int AllEditors = -1;

    virtual ~CAudioEditorLink() = default;

    // From here on editor messages run on the link and reach the provider.
    virtual void setDataProvider(CAudioInterfaceDataProvider* provider) = 0;
    // No editor message runs on the link after this returns.
    virtual void detachFromConnector() = 0;

    // Messages to one editor, or to every editor with AllEditors.
    virtual void clearClient() = 0;
    virtual void startViz(int clientId) = 0;
    virtual void stopViz(int clientId) = 0;
    virtual void updateIOChannelCounts(int clientId) = 0;
    virtual void updateSampleRate(int clientId) = 0;
};

} // namespace ziq
