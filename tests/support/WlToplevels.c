// A native Wayland client for the desktop tests: maps xdg toplevels with the titles it is
// given and retitles, opens and closes them on command.
//
//   WlToplevels [--title T]... [--count N [--title-prefix P]] [--app-id A]
//       maps one toplevel for each --title T, in that order, then N more titled P1 to PN
//       (P is "toplevel " unless given), each with a small buffer of its own, and prints
//       "ready" once the compositor has configured and mapped them all. Then reads commands
//       on stdin, one a line, each answered by one line "ok" once the compositor has it, or
//       "error WHY" where the command was bad (and nothing was changed):
//         title I TEXT    sets the title of toplevel I (1 is the first) to TEXT, all the
//                         bytes after the one space, up to the end of the line
//         titlehex I HEX  the same with the title given as hex digits, two a byte, for
//                         titles holding a newline or bytes a shell will not pass
//         open TEXT       maps one more toplevel titled TEXT, numbered after the rest
//         close I         destroys toplevel I
//         quit            destroys them all and exits 0 after the "ok"
//       At the end of stdin the windows stay until SIGTERM or SIGINT, which end the program
//       with status 0.
//   WlToplevels --globals
//       prints the interfaces that the compositor offers to this program, one "NAME VERSION"
//       a line, and exits.
//
// A title travels in one request, and libwayland sends no message longer than 4096 bytes,
// so a title longer than kMaxTitle bytes is sent cut to that length, or shorter to end on a
// whole UTF-8 character where the cut falls inside one; a note on stderr says so.
//
// Where the compositor goes away or refuses a request, the program says so in one line on
// stderr and exits 1. Bad arguments exit 2.
#define _GNU_SOURCE
#include "xdg-shell-client-protocol.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

// The longest title that fits one set_title request: the message's 8-byte header, the
// string's 4-byte length and the string with its terminating zero, padded to 4 bytes.
enum { kMaxMessage = 4096, kMaxTitle = kMaxMessage - 8 - 4 - 1 };

enum { kSide = 16 };  // Each toplevel shows a square buffer of this many pixels a side.

struct toplevel
{
    size_t number;
    struct wl_surface* surface;
    struct xdg_surface* xdg_surface;
    struct xdg_toplevel* xdg_toplevel;
    struct wl_buffer* buffer;
    bool configured;
    bool closed;
};

struct client
{
    struct wl_display* display;
    struct wl_registry* registry;
    struct wl_compositor* compositor;
    struct wl_shm* shm;
    struct xdg_wm_base* wm_base;
    struct wl_shm_pool* pool;
    bool list_globals;
    const char* app_id;
    // Each toplevel in a block of its own, since its listeners hold its address.
    struct toplevel** toplevels;
    size_t count, capacity;
};

static volatile sig_atomic_t stop_signal = 0;

static void on_stop_signal(int sig)
{
    stop_signal = sig;
}

static void* checked_realloc(void* p, size_t size)
{
    void* q = realloc(p, size);
    if (!q) {
        fputs("WlToplevels: out of memory\n", stderr);
        exit(1);
    }
    return q;
}

static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    struct client* c = data;
    if (c->list_globals) {
        printf("%s %u\n", interface, version);
    } else if (strcmp(interface, wl_compositor_interface.name) == 0 && !c->compositor) {
        c->compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
    } else if (strcmp(interface, wl_shm_interface.name) == 0 && !c->shm) {
        c->shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    } else if (strcmp(interface, xdg_wm_base_interface.name) == 0 && !c->wm_base) {
        c->wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
    }
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {.global = on_global, .global_remove = on_global_remove};

static void on_ping(void* data, struct xdg_wm_base* wm_base, uint32_t serial)
{
    (void)data;
    xdg_wm_base_pong(wm_base, serial);
}

static const struct xdg_wm_base_listener wm_base_listener = {.ping = on_ping};

// Every configure is acknowledged and committed at once, so that a compositor that waits
// for its clients to follow a new layout never waits for this one.
static void on_surface_configure(void* data, struct xdg_surface* xdg_surface, uint32_t serial)
{
    struct toplevel* t = data;
    xdg_surface_ack_configure(xdg_surface, serial);
    if (!t->configured) {
        wl_surface_attach(t->surface, t->buffer, 0, 0);
        wl_surface_damage(t->surface, 0, 0, kSide, kSide);
        t->configured = true;
    }
    wl_surface_commit(t->surface);
}

static const struct xdg_surface_listener surface_listener = {.configure = on_surface_configure};

static void on_toplevel_configure(void* data, struct xdg_toplevel* toplevel, int32_t width, int32_t height,
                                  struct wl_array* states)
{
    (void)data, (void)toplevel, (void)width, (void)height, (void)states;
}

// A toplevel stays until the test closes it; the compositor's request is only noted.
static void on_toplevel_close(void* data, struct xdg_toplevel* toplevel)
{
    (void)toplevel;
    const struct toplevel* t = data;
    fprintf(stderr, "WlToplevels: the compositor asked to close toplevel %zu; it stays\n", t->number);
}

// Bound at version 1, which sends no other events.
static const struct xdg_toplevel_listener toplevel_listener
    = {.configure = on_toplevel_configure, .close = on_toplevel_close};

// Sends a title, cut to what one request carries.
static void set_title(struct toplevel* t, const char* title)
{
    size_t length = strlen(title);
    if (length <= kMaxTitle) {
        xdg_toplevel_set_title(t->xdg_toplevel, title);
        return;
    }
    size_t cut = kMaxTitle;
    // Back to the lead byte of a character the cut falls into, where it is one.
    size_t back = cut;
    while (back > 0 && back > cut - 3 && ((unsigned char)title[back] & 0xC0) == 0x80)
        --back;
    if (back < cut && ((unsigned char)title[back] & 0xC0) == 0xC0)
        cut = back;
    char* sent = checked_realloc(NULL, cut + 1);
    memcpy(sent, title, cut);
    sent[cut] = '\0';
    xdg_toplevel_set_title(t->xdg_toplevel, sent);
    free(sent);
    fprintf(stderr, "WlToplevels: note: the title of toplevel %zu was sent cut to %zu of its %zu bytes\n", t->number,
            cut, length);
}

static void map_toplevel(struct client* c, const char* title)
{
    if (c->count == c->capacity) {
        c->capacity = c->capacity ? 2 * c->capacity : 16;
        c->toplevels = checked_realloc(c->toplevels, c->capacity * sizeof *c->toplevels);
    }
    struct toplevel* t = checked_realloc(NULL, sizeof *t);
    memset(t, 0, sizeof *t);
    c->toplevels[c->count++] = t;
    t->number = c->count;
    t->surface = wl_compositor_create_surface(c->compositor);
    t->buffer = wl_shm_pool_create_buffer(c->pool, 0, kSide, kSide, kSide * 4, WL_SHM_FORMAT_XRGB8888);
    t->xdg_surface = xdg_wm_base_get_xdg_surface(c->wm_base, t->surface);
    xdg_surface_add_listener(t->xdg_surface, &surface_listener, t);
    t->xdg_toplevel = xdg_surface_get_toplevel(t->xdg_surface);
    xdg_toplevel_add_listener(t->xdg_toplevel, &toplevel_listener, t);
    set_title(t, title);
    if (c->app_id)
        xdg_toplevel_set_app_id(t->xdg_toplevel, c->app_id);
    // The first commit, without a buffer, asks for the first configure.
    wl_surface_commit(t->surface);
}

static void destroy_toplevel(struct toplevel* t)
{
    xdg_toplevel_destroy(t->xdg_toplevel);
    xdg_surface_destroy(t->xdg_surface);
    wl_surface_destroy(t->surface);
    wl_buffer_destroy(t->buffer);
    t->closed = true;
}

static _Noreturn void lost_compositor(struct client* c)
{
    int error = wl_display_get_error(c->display);
    const struct wl_interface* interface = NULL;
    uint32_t id = 0;
    uint32_t code = error == EPROTO ? wl_display_get_protocol_error(c->display, &interface, &id) : 0;
    if (error == EPROTO)
        fprintf(stderr, "WlToplevels: the compositor refused a request: %s@%u error %u\n",
                interface ? interface->name : "?", id, code);
    else
        fprintf(stderr, "WlToplevels: lost the compositor: %s\n", strerror(error ? error : EPIPE));
    exit(1);
}

static void roundtrip(struct client* c)
{
    if (wl_display_roundtrip(c->display) < 0)
        lost_compositor(c);
}

// Maps the toplevels from `from` on and returns once the compositor has mapped them all.
static void wait_until_mapped(struct client* c, size_t from)
{
    for (;;) {
        bool all = true;
        for (size_t i = from; i < c->count; ++i)
            all = all && c->toplevels[i]->configured;
        if (all)
            break;
        if (wl_display_dispatch(c->display) < 0)
            lost_compositor(c);
    }
    // The commits that attached the buffers have been handled once this returns.
    roundtrip(c);
}

static struct wl_shm_pool* make_pool(struct wl_shm* shm)
{
    const size_t size = kSide * kSide * 4;
    int fd = memfd_create("WlToplevels", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)size) < 0) {
        fprintf(stderr, "WlToplevels: no shared memory for the buffers: %s\n", strerror(errno));
        exit(1);
    }
    uint32_t* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        fprintf(stderr, "WlToplevels: no shared memory for the buffers: %s\n", strerror(errno));
        exit(1);
    }
    for (size_t i = 0; i < kSide * kSide; ++i)
        pixels[i] = 0xFF3070C0;
    munmap(pixels, size);
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)size);
    close(fd);
    return pool;
}

static int hex_digit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// Parses "I REST" into the toplevel numbered I and what follows the space; NULL with `why` set
// where it is no open toplevel's number.
static const char* parse_index(struct client* c, const char* args, struct toplevel** toplevel, const char** why)
{
    char* end;
    errno = 0;
    unsigned long n = *args >= '0' && *args <= '9' ? strtoul(args, &end, 10) : 0;
    if (n == 0 || errno || (*end != '\0' && *end != ' ')) {
        *why = "no toplevel number";
        return NULL;
    }
    if (n > c->count) {
        *why = "no toplevel of that number";
        return NULL;
    }
    if (c->toplevels[n - 1]->closed) {
        *why = "that toplevel is closed";
        return NULL;
    }
    *toplevel = c->toplevels[n - 1];
    return *end == ' ' ? end + 1 : end;
}

// Runs one command line; returns false on quit. Answers on stdout.
static bool run_command(struct client* c, char* line)
{
    const char* why = NULL;
    struct toplevel* t;
    const char* rest;
    bool quit = false;
    if (strncmp(line, "title ", 6) == 0) {
        if ((rest = parse_index(c, line + 6, &t, &why)))
            set_title(t, rest);
    } else if (strncmp(line, "titlehex ", 9) == 0) {
        if ((rest = parse_index(c, line + 9, &t, &why))) {
            size_t digits = strlen(rest);
            char* title = checked_realloc(NULL, digits / 2 + 1);
            size_t n = 0;
            for (; digits % 2 == 0 && n < digits / 2; ++n) {
                int high = hex_digit(rest[2 * n]), low = hex_digit(rest[2 * n + 1]);
                if (high < 0 || low < 0 || (high == 0 && low == 0))
                    break;
                title[n] = (char)(high * 16 + low);
            }
            title[n] = '\0';
            if (digits % 2 != 0 || n < digits / 2)
                why = "the title is no even run of hex digits without 00";
            else
                set_title(t, title);
            free(title);
        }
    } else if (strncmp(line, "open ", 5) == 0 || strcmp(line, "open") == 0) {
        map_toplevel(c, line[4] ? line + 5 : "");
        wait_until_mapped(c, c->count - 1);
    } else if (strncmp(line, "close ", 6) == 0) {
        if ((rest = parse_index(c, line + 6, &t, &why))) {
            if (*rest)
                why = "close takes only the toplevel's number";
            else
                destroy_toplevel(t);
        }
    } else if (strcmp(line, "quit") == 0) {
        quit = true;
    } else {
        why = "unknown command (title, titlehex, open, close, quit)";
    }
    if (why) {
        printf("error %s\n", why);
    } else {
        roundtrip(c);
        puts("ok");
    }
    fflush(stdout);
    return !quit;
}

// Takes the complete lines out of the buffer and runs them; false once one was quit.
static bool run_lines(struct client* c, char* buffer, size_t* filled)
{
    size_t start = 0;
    bool go_on = true;
    for (char* nl; go_on && (nl = memchr(buffer + start, '\n', *filled - start));) {
        *nl = '\0';
        char* line = buffer + start;
        start = (size_t)(nl - buffer) + 1;
        if (memchr(line, '\0', (size_t)(nl - line))) {
            puts("error the line holds a zero byte");
            fflush(stdout);
            continue;
        }
        go_on = run_command(c, line);
    }
    memmove(buffer, buffer + start, *filled - start);
    *filled -= start;
    return go_on;
}

// Serves the compositor and stdin until quit, a signal or the compositor's end.
static void serve(struct client* c)
{
    sigset_t blocked, unblocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigprocmask(SIG_BLOCK, &blocked, &unblocked);
    sigdelset(&unblocked, SIGTERM);
    sigdelset(&unblocked, SIGINT);

    size_t capacity = 4096, filled = 0;
    char* buffer = checked_realloc(NULL, capacity);
    bool reading = true;
    while (!stop_signal) {
        while (wl_display_prepare_read(c->display) != 0) {
            if (wl_display_dispatch_pending(c->display) < 0)
                lost_compositor(c);
        }
        short events = POLLIN;
        if (wl_display_flush(c->display) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(c->display);
                lost_compositor(c);
            }
            events |= POLLOUT;  // The rest goes once the socket takes it.
        }
        struct pollfd fds[2] = {{wl_display_get_fd(c->display), events, 0}, {STDIN_FILENO, POLLIN, 0}};
        int ready = ppoll(fds, reading ? 2 : 1, NULL, &unblocked);
        if (ready < 0) {
            wl_display_cancel_read(c->display);
            if (errno == EINTR)
                continue;
            fprintf(stderr, "WlToplevels: poll: %s\n", strerror(errno));
            exit(1);
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) {
            if (wl_display_read_events(c->display) < 0 || wl_display_dispatch_pending(c->display) < 0)
                lost_compositor(c);
        } else {
            wl_display_cancel_read(c->display);
        }
        if (reading && (fds[1].revents & (POLLIN | POLLERR | POLLHUP))) {
            if (filled == capacity)
                buffer = checked_realloc(buffer, capacity *= 2);
            ssize_t got = read(STDIN_FILENO, buffer + filled, capacity - filled);
            if (got < 0 && errno != EINTR && errno != EAGAIN) {
                fprintf(stderr, "WlToplevels: stdin: %s; the windows stay\n", strerror(errno));
                reading = false;
            } else if (got == 0) {
                reading = false;
                if (filled > 0) {
                    buffer[filled++] = '\n';
                    if (!run_lines(c, buffer, &filled))
                        break;
                }
            } else if (got > 0) {
                filled += (size_t)got;
                if (!run_lines(c, buffer, &filled))
                    break;
            }
        }
    }
    free(buffer);
}

static _Noreturn void usage(const char* why)
{
    fprintf(stderr,
            "WlToplevels: %s\n"
            "usage: WlToplevels [--title T]... [--count N [--title-prefix P]] [--app-id A]\n"
            "       WlToplevels --globals\n",
            why);
    exit(2);
}

int main(int argc, char** argv)
{
    struct client c = {0};
    const char** titles = checked_realloc(NULL, (size_t)argc * sizeof *titles);
    size_t title_count = 0;
    unsigned long count = 0;
    const char* prefix = "toplevel ";
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (strcmp(arg, "--globals") == 0) {
            c.list_globals = true;
            continue;
        }
        if (i + 1 >= argc)
            usage(strncmp(arg, "--", 2) == 0 ? "an option lacks its value" : "unknown argument");
        const char* value = argv[++i];
        if (strcmp(arg, "--title") == 0) {
            titles[title_count++] = value;
        } else if (strcmp(arg, "--title-prefix") == 0) {
            prefix = value;
        } else if (strcmp(arg, "--app-id") == 0) {
            c.app_id = value;
            if (strlen(value) > kMaxTitle)
                usage("--app-id takes at most 4083 bytes, what one request carries");
        } else if (strcmp(arg, "--count") == 0) {
            char* end;
            errno = 0;
            count = strtoul(value, &end, 10);
            if (*value < '0' || *value > '9' || *end || errno || count > 1000000)
                usage("--count takes a number up to 1000000");
        } else {
            usage("unknown argument");
        }
    }

    c.display = wl_display_connect(NULL);
    if (!c.display) {
        fprintf(stderr, "WlToplevels: no Wayland compositor at WAYLAND_DISPLAY=%s: %s\n",
                getenv("WAYLAND_DISPLAY") ? getenv("WAYLAND_DISPLAY") : "(unset)", strerror(errno));
        return 1;
    }
    c.registry = wl_display_get_registry(c.display);
    wl_registry_add_listener(c.registry, &registry_listener, &c);
    roundtrip(&c);
    if (c.list_globals) {
        wl_registry_destroy(c.registry);
        wl_display_disconnect(c.display);
        free(titles);
        return 0;
    }
    if (!c.compositor || !c.shm || !c.wm_base) {
        fprintf(stderr, "WlToplevels: the compositor offers no %s\n",
                !c.compositor ? "wl_compositor"
                    : !c.shm  ? "wl_shm"
                              : "xdg_wm_base");
        return 1;
    }
    xdg_wm_base_add_listener(c.wm_base, &wm_base_listener, NULL);
    c.pool = make_pool(c.shm);

    signal(SIGPIPE, SIG_IGN);
    struct sigaction stop = {.sa_handler = on_stop_signal};
    sigaction(SIGTERM, &stop, NULL);
    sigaction(SIGINT, &stop, NULL);

    for (size_t i = 0; i < title_count; ++i)
        map_toplevel(&c, titles[i]);
    free(titles);
    size_t prefix_length = strlen(prefix);
    char* title = checked_realloc(NULL, prefix_length + 24);
    for (unsigned long i = 1; i <= count; ++i) {
        snprintf(title, prefix_length + 24, "%s%lu", prefix, i);
        map_toplevel(&c, title);
    }
    free(title);
    wait_until_mapped(&c, 0);
    puts("ready");
    fflush(stdout);

    serve(&c);

    for (size_t i = 0; i < c.count; ++i) {
        if (!c.toplevels[i]->closed)
            destroy_toplevel(c.toplevels[i]);
        free(c.toplevels[i]);
    }
    free(c.toplevels);
    wl_shm_pool_destroy(c.pool);
    xdg_wm_base_destroy(c.wm_base);
    wl_shm_destroy(c.shm);
    wl_compositor_destroy(c.compositor);
    wl_registry_destroy(c.registry);
    wl_display_roundtrip(c.display);
    wl_display_disconnect(c.display);
    return 0;
}
