#pragma once
// An Xvfb of a test's own, for the X11 backends' tests: it picks a free
// display and says which once it accepts connections.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ziqtest {

class X11Server {
public:
    // Starts Xvfb, which picks a free display and writes its number to a
    // pipe once it accepts connections.
    bool startXvfb(int depth, int width = 640, int height = 480)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The read end goes first: it may be fd 3 itself.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
        char const* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
        int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid = -1;
            close(fds[0]);
            return false;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (number.empty())
            return false;
        name = ":" + number;
        return true;
    }

    ~X11Server() { stop(); }

    // Starts openbox on the server, with a configuration of the test's own
    // in `folder`, and waits until it manages windows. False with the
    // reason when it is not installed or did not come up.
    bool startOpenbox(std::string const& folder, std::string& why)
    {
        if (access("/usr/bin/openbox", X_OK) != 0) {
            why = "openbox is not installed (/usr/bin/openbox)";
            return false;
        }
        // One desktop; the rest is openbox's own default.
        std::string const rc = folder + "/openbox-rc.xml";
        if (FILE* file = std::fopen(rc.c_str(), "w")) {
            std::fputs("<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                       "<placement><policy>Smart</policy></placement>\n"
                       "<desktops><number>1</number></desktops>\n</openbox_config>\n",
                       file);
            std::fclose(file);
        } else {
            why = "cannot write " + rc;
            return false;
        }
        std::string const display = "DISPLAY=" + name;
        std::vector<char*> env;
        for (char** each = environ; *each; ++each)
            if (std::string(*each).rfind("DISPLAY=", 0) != 0)
                env.push_back(*each);
        env.push_back(const_cast<char*>(display.c_str()));
        env.push_back(nullptr);
        char const* argv[] = {"openbox", "--sm-disable", "--config-file", rc.c_str(), nullptr};
        if (posix_spawn(&wmPid, "/usr/bin/openbox", nullptr, nullptr, const_cast<char**>(argv), env.data()) != 0) {
            wmPid = -1;
            why = "openbox did not start";
            return false;
        }
        Display* d = XOpenDisplay(name.c_str());
        if (!d) {
            why = "cannot open " + name;
            return false;
        }
        // Up once it manages a window: a probe mapped now gets its WM_STATE
        // (a bounded wait; a busy machine takes seconds to start it).
        Window const probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(d, probe);
        XSync(d, False);
        Atom const state = XInternAtom(d, "WM_STATE", False);
        bool up = false;
        for (int i = 0; i < 2000 && !up; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            up = XGetWindowProperty(d, probe, state, 0, 2, False, AnyPropertyType, &type, &format, &count, &after,
                                    &data) == Success &&
                 count > 0;
            if (data)
                XFree(data);
            if (!up)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XDestroyWindow(d, probe);
        XCloseDisplay(d);
        if (!up)
            why = "openbox did not manage a window within 20 s";
        return up;
    }

    // Ends the server (its clients' connections break).
    void stop()
    {
        if (wmPid > 0) {
            kill(wmPid, SIGTERM);
            waitpid(wmPid, nullptr, 0);
        }
        wmPid = -1;
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

    std::string name;

private:
    pid_t pid = -1;
    pid_t wmPid = -1;
};

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

} // namespace ziqtest
