/*
 * Drives CPlatHeadlessWindowBackend through the CPlatWindow interface and checks the records the
 * backend keeps for each window. The tests reach those records with find(handle). CLogClient turns
 * every event delivered to the client into one text line, so event order and parameters are
 * compared as strings. The front-to-back order and the backend are process-wide singletons. The
 * fixture clears the order and resets the backend before each test, so windows from one test do
 * not carry into the next.
 */
#include "Platform/CPlatHeadlessWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/CPlatWindowOrder.h"

using namespace ziq;

namespace {

// Logs "<event> key=value ..." for each event a window reports.
struct CLogClient : CPlatWindowClient {
    std::vector<std::string> events;
    void handleWindowEvent(char const* name, CPlatEventParams* params) override
    {
        std::string line = name;
        // params may be null; then only the event name is logged.
        for (int i = 0; params && i < params->getCount(); ++i)
            line += std::string(" ") + params->get(i).key + "=" + std::to_string(int(params->get(i).value));
        events.push_back(line);
    }
};

class HeadlessWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        CPlatHeadlessWindowOrder::instance().frontToBack.clear();
        backend.reset();
    }
    void TearDown() override { CPlatHeadlessWindowOrder::instance().frontToBack.clear(); }

    CPlatHeadlessWindowBackend& backend = CPlatHeadlessWindowBackend::instance();
    CLogClient client;
};

TEST_F(HeadlessWindows, RecordsShowOrderKeyAndLevels)
{
    // The backend singleton is the one CPlatWindowBackend::get returns.
    EXPECT_EQ(CPlatWindowBackend::get(), &backend);
    // Host handle 0 is refused and gives null.
    EXPECT_EQ(backend.createEmbedded(0, 10, 10, &client), nullptr); // no host window
    // 0x77 is the host handle that find looks up. The embedded window's own getHandle reads 0, and
    // its width of 300.5 becomes a 301-pixel target.
    std::unique_ptr<CPlatWindow> host(backend.createEmbedded(0x77, 300.5, 200, &client));
    std::unique_ptr<CPlatWindow> a(backend.createTopLevel(10, 20, 100, 50, &client));
    std::unique_ptr<CPlatWindow> b(backend.createTopLevel(30, 40, 60, 70, &client));
    auto* embedded = backend.find(0x77);
    ASSERT_EQ(embedded, host.get());
    EXPECT_TRUE(embedded->isShown);
    EXPECT_EQ(host->getHandle(), 0u);
    EXPECT_EQ(embedded->level, CPlatHeadlessWindow::LevelEmbedded);
    EXPECT_EQ(embedded->getTarget().getWidth(), 301); // whole pixels

    auto* wa = backend.find(a->getHandle());
    auto* wb = backend.find(b->getHandle());
    EXPECT_FALSE(wa->isShown); // hidden until shown
    EXPECT_EQ(wa->level, CPlatHeadlessWindow::LevelTopLevel);
    auto& order = CPlatHeadlessWindowOrder::instance().frontToBack;
    // show(false) shows b without making it key. show(true) puts a in front and makes it key, so
    // the order becomes a, b. Showing b with true later takes the key from a.
    b->show(false);
    a->show(true);
    EXPECT_EQ(order, (std::vector<uint64_t>{a->getHandle(), b->getHandle()}));
    EXPECT_TRUE(wa->isKey);
    b->show(true);
    EXPECT_TRUE(wb->isKey);
    EXPECT_FALSE(wa->isKey);
    // setModal moves a to the modal level and to the front, even though b was shown after it.
    a->setModal();
    EXPECT_EQ(wa->level, CPlatHeadlessWindow::LevelModal);
    EXPECT_EQ(order.front(), a->getHandle());

    // A top-level window moves and resizes; an embedded one only resizes.
    a->setFrame(5, 6, 7, 8);
    // The embedded host keeps x at 0 and takes only the new width, 70.
    host->setFrame(50, 60, 70, 80);
    EXPECT_EQ(wa->x, 5);
    EXPECT_EQ(wa->getTarget().getHeight(), 8);
    EXPECT_EQ(embedded->x, 0);
    EXPECT_EQ(embedded->width, 70);

    // Destroying a drops its handle from the order and bumps destroyedCount. getWindows then still
    // lists the host and b.
    a.reset();
    EXPECT_EQ(order, (std::vector<uint64_t>{b->getHandle()}));
    EXPECT_EQ(backend.getWindows().size(), 2u);
    EXPECT_EQ(backend.destroyedCount, 1);
}

TEST_F(HeadlessWindows, PaintsTheUnionOfInvalidatedRectanglesOnFlush)
{
    std::unique_ptr<CPlatWindow> w(backend.createTopLevel(0, 0, 300, 300, &client));
    // The squares at (0, 128) and (128, 0), each 128 wide, have a bounding box from (0, 0) to
    // (256, 256). The zero-width one adds nothing, so one 256 x 256 paint is expected.
    w->invalidate(0, 128, 128, 128);
    w->invalidate(128, 0, 128, 128);
    w->invalidate(5, 5, 0, 10); // empty: nothing
    EXPECT_EQ(backend.flushPaints(), 1);
    EXPECT_EQ(backend.flushPaints(), 0); // nothing pending any more
    ASSERT_EQ(client.events.size(), 1u);
    EXPECT_EQ(client.events[0], "paint x=0 y=0 width=256 height=256");

    std::unique_ptr<CPlatImage> image(CPlatImage::create(2, 2));
    // Bytes 1 to 16 fill the 2 x 2 image: pixel (0,0) holds 1-4, (1,0) 5-8, (0,1) 9-12 and (1,1)
    // 13-16.
    for (int i = 0; i < 16; ++i)
        image->getPixels()[i] = uint8_t(i + 1);
    // At (298, 299) in a 300 x 300 target only the top image row fits. Image pixel (1, 0) lands at
    // (299, 299), and its first byte is 5.
    w->blit(*image, 298, 299); // cut at the edges
    auto* record = backend.find(w->getHandle());
    EXPECT_EQ(record->getTarget().getPixel(299, 299)[0], 5);
    EXPECT_EQ(record->getTarget().getBlitCount(), 1);

    // Input reaches the client until it is detached; the host's destruction too.
    CPlatEventParams press;
    // The second setInt for "button" replaces the first, so the log shows 82.
    press.setInt("button", 76);
    press.setDouble("x", 12.5);
    press.setInt("button", 82); // a key given again takes the new value
    record->deliver("mouse-button", &press);
    record->hostDestroyed();
    w->detachClient();
    record->hostDestroyed();
    w->invalidate(0, 0, 1, 1);
    backend.flushPaints();
    EXPECT_EQ(client.events, (std::vector<std::string>{"paint x=0 y=0 width=256 height=256",
                                                       "mouse-button button=82 x=12", "close-window"}));
    // find gives the stored value, or the default passed in when the key is absent.
    EXPECT_EQ(press.find("x", -1), 12.5);
    EXPECT_EQ(press.find("y", -1), -1);
}

} // namespace
