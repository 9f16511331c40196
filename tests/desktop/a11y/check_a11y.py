#!/usr/bin/python3
"""The installed program read over AT-SPI, as a screen reader sees it.

Starts the program from a scratch install layout (bin/pelorin, share/pelorin/yt-dlp_macos being
the fake engine) under Xvfb and a private session bus, and checks through the accessibility
tree: the window as a frame named "Pelorin", the names and descriptions of the controls, the
kind as radio buttons, every field labelled by a label in view (video, audio, a converted audio
format, the advanced options open), the disclosures expandable and expanded or not, the download
button's enabled state before and after typing, the keyboard order of the form and of the whole
window, a queue row's text after a download, the current row focused only with its list, the
reveal button named after its row, reached by Tab and pressed with Space and Enter (the file
manager's call recorded by a stand-in on the private bus), the row actions' menu opened from the
keyboard, the folder chooser and the editor's context menu in Spanish, and what a reader hears
while a download goes from 0 to 100 % and completes: value and name changes, a bounded number of
them, the last one the completed row's.

Usage: check_a11y.py PROGRAM FAKE_ENGINE SCREENSHOT_DIR [--dump]
Exit codes: 0 passed, 1 failed, 77 skipped (a needed program is not installed).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
TIMEOUT = 60.0
TITLE = "Video de prueba"
STEPPED = "Cuarto"  # the download a screen reader follows from 0 to 100 %
# What a reader may hear of one download: a value change and a name change at each state and at
# each tenth, however many progress lines the engine prints.
MOST_EVENTS = 14


def fail(message):
    print("FAIL: " + message, file=sys.stderr, flush=True)
    sys.exit(1)


def skip(message):
    print("SKIP: " + message, flush=True)
    sys.exit(SKIP)


def wait_for(what, probe, timeout=TIMEOUT):
    """Polls probe() until it gives something true; fails with `what` after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except Exception as error:  # a tree changing under us: try again
            value = None
            last_error = error
        else:
            last_error = None
        if value:
            return value
        if time.monotonic() > deadline:
            detail = " (last error: %s)" % last_error if last_error else ""
            fail("timed out waiting for " + what + detail)
        time.sleep(0.1)


# ---------------------------------------------------------------- outside the private bus

def outer(argv):
    for tool in ("dbus-run-session", "Xvfb"):
        if shutil.which(tool) is None:
            skip(tool + " is not installed (scripts/install-deps.sh installs it)")
    for launcher in ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"):
        if os.path.exists(launcher):
            break
    else:
        skip("at-spi2-core is not installed")
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        skip("python3-pyatspi is not installed")

    root = tempfile.mkdtemp(prefix="pelorin-a11y-")
    try:
        runtime = os.path.join(root, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = dict(os.environ)
        # Everything the bus, the accessibility bus and the program write stays in the root.
        env.update({
            "PELORIN_A11Y_ROOT": root,
            "HOME": os.path.join(root, "home"),
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(root, "config"),
            "XDG_DATA_HOME": os.path.join(root, "data"),
            "XDG_CACHE_HOME": os.path.join(root, "cache"),
        })
        for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "DISPLAY", "XAUTHORITY",
                     "QT_QPA_PLATFORMTHEME", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        command = ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__)] + argv
        return subprocess.call(command, env=env)
    finally:
        shutil.rmtree(root, ignore_errors=True)


# ---------------------------------------------------------------- the file manager stand-in

FILE_MANAGER_XML = """
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startupId" direction="in"/>
    </method>
  </interface>
</node>
"""


def file_manager(record):
    """Owns org.freedesktop.FileManager1 on the session bus; one line in `record` per call."""
    from gi.repository import Gio, GLib

    info = Gio.DBusNodeInfo.new_for_xml(FILE_MANAGER_XML)
    loop = GLib.MainLoop()

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        uris, _ = parameters.unpack()
        with open(record, "a") as out:
            out.write(" ".join(uris) + "\n")
        invocation.return_value(None)

    def on_bus(connection, name):
        connection.register_object("/org/freedesktop/FileManager1", info.interfaces[0],
                                   on_call, None, None)

    def on_name(connection, name):
        with open(record + ".ready", "w"):
            pass

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.FileManager1",
                     Gio.BusNameOwnerFlags.NONE, on_bus, on_name, lambda *a: loop.quit())
    GLib.timeout_add_seconds(200, loop.quit)  # never outlives the check
    loop.run()
    return 0


# ---------------------------------------------------------------- inside it

def install(root, program, engine):
    """The install layout of a package: bin/pelorin beside share/pelorin/yt-dlp_macos."""
    for folder in ("bin", "share/pelorin", "home/Descargas", "config", "data", "cache"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    shutil.copy2(program, os.path.join(root, "bin/pelorin"))
    shutil.copy2(engine, os.path.join(root, "share/pelorin/yt-dlp_macos"))
    os.chmod(os.path.join(root, "share/pelorin/yt-dlp_macos"), 0o755)
    with open(os.path.join(root, "config/user-dirs.dirs"), "w") as dirs:
        dirs.write('XDG_DOWNLOAD_DIR="$HOME/Descargas"\n')
    arrived = os.path.join(root, "home/Descargas/video-de-prueba.mp4")
    stepped = os.path.join(root, "home/Descargas/cuarto.mp4")
    scenario = os.path.join(root, "fake-scenario.txt")
    with open(scenario, "w") as text:
        text.write("[download #1]\n"
                   "out __PELORIN_TITLE__Primero\n"
                   "out __PELORIN_PROGRESS__ 50.0%%|1.00MiB/s|00:01\n"
                   "wait\n"
                   "[download #2]\n"
                   "out __PELORIN_TITLE__%s\n"
                   "write %s contenido\n"
                   "out __PELORIN_FILE__%s\n"
                   "exit 0\n"
                   "[download #3]\n"
                   "out __PELORIN_TITLE__Tercero\n"
                   "err ERROR: no disponible\n"
                   "exit 2\n" % (TITLE, arrived, arrived))
        # Fifty-one progress lines, 0 to 100 % over two seconds or more, then the file.
        text.write("[download #4]\nout __PELORIN_TITLE__%s\n" % STEPPED)
        for percent in range(0, 101, 2):
            text.write("out __PELORIN_PROGRESS__ %d.0%%|1.00MiB/s|00:01\nsleep 40\n" % percent)
        text.write("write %s otro\nout __PELORIN_FILE__%s\nexit 0\n" % (stepped, stepped))
    return (os.path.join(root, "bin/pelorin"), scenario, os.path.join(root, "fake-record.jsonl"),
            arrived)


def start_display():
    server = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1200x900x24",
                               "-nolisten", "tcp"], stdout=subprocess.PIPE)
    number = server.stdout.readline().decode().strip()
    if not number:
        server.kill()
        fail("Xvfb named no display")
    return server, ":" + number


def walk(node, depth=0, limit=40):
    """Every accessible under node, with its depth."""
    if node is None or depth > limit:
        return
    yield node, depth
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1, limit)


def states(node):
    return node.getState()


def find_app(pyatspi):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "Pelorin":
            return app
    return None


def describe(pyatspi, node):
    s = states(node)
    flags = [name for name, state in (("showing", pyatspi.STATE_SHOWING),
                                      ("sensitive", pyatspi.STATE_SENSITIVE),
                                      ("focused", pyatspi.STATE_FOCUSED),
                                      ("focusable", pyatspi.STATE_FOCUSABLE))
             if s.contains(state)]
    return "%s %r desc=%r [%s]" % (node.getRoleName(), node.name, node.description,
                                   ",".join(flags))


def inner(argv):
    import pyatspi

    dump = "--dump" in argv
    args = [a for a in argv if a != "--dump"]
    if len(args) != 3:
        fail("usage: check_a11y.py PROGRAM FAKE_ENGINE SCREENSHOT_DIR [--dump]")
    built, engine, shots = args
    root = os.environ["PELORIN_A11Y_ROOT"]
    program, scenario, record, arrived = install(root, built, engine)

    shown = os.path.join(root, "file-manager.txt")
    manager = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--file-manager", shown])
    wait_for("the file manager stand-in", lambda: os.path.exists(shown + ".ready"))

    server, display = start_display()
    app_process = None
    try:
        env = dict(os.environ)
        env.update({
            "DISPLAY": display,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "PELORIN_FAKE_SCENARIO": scenario,
            "PELORIN_FAKE_RECORD": record,
        })
        app_process = subprocess.Popen([program], env=env)

        app = wait_for("the program on the accessibility bus", lambda: find_app(pyatspi))
        frame = wait_for("the window", lambda: next(
            (n for n, depth in walk(app, limit=1) if depth == 1 and n.name == "Pelorin"), None))
        if frame.getRoleName() != "frame":
            fail("the window is exposed as %r, not a frame" % frame.getRoleName())

        def tree():
            return [n for n, _ in walk(frame)]

        if dump:
            for node, depth in walk(app):
                print("  " * depth + describe(pyatspi, node))

        run_checks(pyatspi, tree, env, shots, arrived, app, shown)
        if app_process.poll() is not None:
            fail("the program ended during the checks")
        print("PASS", flush=True)
        return 0
    finally:
        if app_process is not None and app_process.poll() is None:
            app_process.terminate()
            try:
                app_process.wait(10)
            except subprocess.TimeoutExpired:
                app_process.kill()
        server.terminate()
        server.wait(10)
        manager.terminate()
        manager.wait(10)


# The form's keyboard order, from the editor on. The kind is one stop (the chosen segment; the
# arrow keys move between segments); a picker is named by its value on this platform, so it is
# matched by its role.
TAB_ORDER = ["Analizar audio", "Video", "<combo box>", "Elegir carpeta…",
             "Opciones avanzadas", "Abrir carpeta", "Descargar"]

# Focusable controls that must be found by these names, with their descriptions where the
# control has a tooltip (None: no description is required).
CONTROLS = [
    ("Actualizar", "Buscar e instalar la última versión recomendada de yt-dlp"),
    ("Enlaces", None),
    ("Analizar audio", None),
    ("Video", None),
    ("Audio", None),
    ("Elegir carpeta…", None),
    ("Opciones avanzadas", None),
    ("Abrir carpeta", None),
    ("Descargar", None),
    ("Detalle técnico", None),
]

# The roles of a form's fields, each of which a visible label names.
FIELD_ROLES = {"combo box", "text", "spin button", "password text"}

CONTROL_ROLES = {"push button", "toggle button", "check box", "radio button", "combo box",
                 "text", "list", "spin button", "slider", "menu item", "page tab"}


# The whole window's keyboard order once the queue is there and idle, from "Actualizar" on. The
# reveal button is named by its tooltip; the list by its accessible name.
WINDOW_ORDER = ["Actualizar", "Enlaces", "Analizar audio", "Video", "<combo box>",
                "Elegir carpeta…", "Opciones avanzadas", "Abrir carpeta", "Descargar",
                "Limpiar finalizadas", "<list>", "<reveal>", "Detalle técnico"]


def run_checks(pyatspi, tree, env, shots, arrived, app, calls):
    def showing(node):
        return states(node).contains(pyatspi.STATE_SHOWING)

    def named(name, role=None):
        for node in tree():
            if node.name == name and showing(node) and (role is None or node.getRoleName() == role):
                return node
        return None

    def sensitive(node):
        return states(node).contains(pyatspi.STATE_SENSITIVE)

    def press(node):
        action = node.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("Press", "press", "click", "Toggle"):
                action.doAction(i)
                return
        fail("%s has no press action" % describe(pyatspi, node))

    wait_for("the download button", lambda: named("Descargar", "push button"))

    def focus_window():
        # With no window manager on the display, the window takes the keyboard only when given it.
        window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                                 "^Pelorin$"], env=env, capture_output=True, text=True,
                                timeout=TIMEOUT)
        window_id = window.stdout.split()[0] if window.stdout.split() else ""
        if not window_id:
            fail("xdotool found no window")
        subprocess.run(["xdotool", "windowfocus", "--sync", window_id], env=env,
                       timeout=TIMEOUT)
        return window_id

    # Names and descriptions.
    for name, description in CONTROLS:
        matches = [n for n in tree() if n.name == name and showing(n)]
        node = next((n for n in matches if states(n).contains(pyatspi.STATE_FOCUSABLE)), None)
        if node is None:
            fail("no control reachable by keyboard is named %r: %r"
                 % (name, [describe(pyatspi, n) for n in matches]))
        if description is not None and node.description != description:
            fail("%r has the description %r, not %r" % (name, node.description, description))
    for node in tree():
        if showing(node) and node.getRoleName() in CONTROL_ROLES and not node.name:
            fail("a control without a name: " + describe(pyatspi, node))
    # The pills of the engine, ffmpeg and the JavaScript runtime; a pill that warns (an engine
    # too old, no runtime) says so in its description instead of "Disponible".
    def is_pill(node):
        return (node.name == "ffmpeg" or node.name.startswith("yt-dlp")
                or node.name == "Sin JavaScript"
                or node.name.split(" ")[0] in ("Deno", "Node.js", "QuickJS"))
    pills = [n for n in tree() if showing(n) and n.getRoleName() not in CONTROL_ROLES
             and n.name and is_pill(n) and n.description]
    pill_names = [n.name for n in pills]
    if (len(pills) != 3 or "ffmpeg" not in pill_names
            or not any(name.startswith("yt-dlp") for name in pill_names)):
        fail("the tool pills read %r" % [(n.name, n.description) for n in pills])
    # The kind is a group of radio buttons, one checked.
    for name, checked in (("Video", True), ("Audio", False)):
        segment = named(name)
        if segment is None or segment.getRoleName() != "radio button":
            fail("%r is not a radio button: %s"
                 % (name, describe(pyatspi, segment) if segment else None))
        if states(segment).contains(pyatspi.STATE_CHECKED) != checked:
            fail("%r reads %s checked" % (name, "not" if checked else ""))

    # Every field is labelled by a label in view: a labelled-by relation, or the label's text as
    # its name. A picker is named by its value on this platform, so its relation counts.
    def unlabelled():
        labels = {n.name for n in tree() if n.getRoleName() == "label" and showing(n) and n.name}
        missing = []
        for node in tree():
            if node.getRoleName() not in FIELD_ROLES or not showing(node):
                continue
            by = [t for r in node.getRelationSet()
                  if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
                  for t in (r.getTarget(i) for i in range(r.getNTargets()))]
            if not any(t.name and showing(t) for t in by) and node.name not in labels:
                missing.append(describe(pyatspi, node))
        return missing

    def check_labelled(when):
        missing = unlabelled()
        if missing:
            fail("fields without a visible label (%s): %r" % (when, missing))

    check_labelled("video")
    audio = named("Audio", "radio button")
    press(audio)
    wait_for("the audio segment to be checked",
             lambda: states(audio).contains(pyatspi.STATE_CHECKED))
    wait_for("the audio format picker", lambda: not any(
        n.getRoleName() == "combo box" and showing(n) and n.name == "1080p" for n in tree()))
    check_labelled("audio")
    # A format that is converted shows the bitrate box beside the format box; a picker is
    # opened and moved from as a person does it.
    def choose(box_value, key_name, item_name):
        box = wait_for("the picker reading %r" % box_value, lambda: next(
            (n for n in tree() if n.getRoleName() == "combo box" and showing(n)
             and n.name == box_value), None))
        focus_window()
        extents = box.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", "--sync", str(extents.x + extents.width // 2),
                        str(extents.y + extents.height // 2), "click", "1"], env=env,
                       timeout=TIMEOUT)
        wait_for("the picker's list to open", lambda: any(
            n.getRoleName() == "list item" and n.name == item_name and showing(n)
            for n, _ in walk(box)))
        subprocess.run(["xdotool", "key", "--clearmodifiers", key_name, "Return"], env=env,
                       timeout=TIMEOUT)
        wait_for("the picker to read %r" % item_name, lambda: any(
            n.getRoleName() == "combo box" and showing(n) and n.name == item_name
            for n in tree()))

    choose("Original", "Down", "MP3")
    wait_for("the bitrate box", lambda: any(n.getRoleName() == "combo box" and showing(n)
                                            and n.name == "320 kbps" for n in tree()))
    check_labelled("audio, MP3")
    choose("MP3", "Up", "Original")
    press(named("Video", "radio button"))
    wait_for("the video segment to be checked",
             lambda: states(named("Video", "radio button")).contains(pyatspi.STATE_CHECKED))

    # A disclosure is an expandable button that says whether it is open.
    def expansion(node):
        s = states(node)
        return (s.contains(pyatspi.STATE_EXPANDABLE), s.contains(pyatspi.STATE_EXPANDED))

    for title in ("Opciones avanzadas", "Detalle técnico"):
        toggle = named(title, "push button")
        if toggle is None or expansion(toggle) != (True, False):
            fail("the closed disclosure %r reads %s"
                 % (title, describe(pyatspi, toggle) if toggle else None))
        press(toggle)
        wait_for("%r to read expanded" % title, lambda: expansion(toggle) == (True, True))
        if title == "Opciones avanzadas":
            check_labelled("advanced options open")
        press(toggle)
        wait_for("%r to read collapsed" % title, lambda: expansion(toggle) == (True, False))

    home = os.environ["HOME"]
    folder = wait_for("the destination text", lambda: named("~/Descargas"))
    if folder.description != os.path.join(home, "Descargas"):
        fail("the destination's description is %r" % folder.description)
    # The advanced options are made when first opened; open them, and close them again after.
    advanced = named("Opciones avanzadas", "push button")
    if advanced is None:
        fail("no advanced options")
    press(advanced)
    cookies = wait_for("the cookies picker", lambda: next(
        (n for n in tree() if n.getRoleName() == "combo box" and n.name == "No usar cookies"
         and showing(n)), None))
    labels = [t.name for r in cookies.getRelationSet()
              if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
              for t in (r.getTarget(i) for i in range(r.getNTargets()))]
    if labels != ["Cookies del navegador"]:
        fail("the cookies picker is labelled by %r" % labels)
    press(advanced)
    wait_for("the advanced options to close", lambda: not showing(cookies) or None)

    # The download button waits for text.
    download = named("Descargar", "push button")
    if sensitive(download):
        fail("the download button is enabled with an empty editor")
    editor = named("Enlaces", "text")
    links = "\n".join("http://127.0.0.1:9/v/uno%d" % i for i in (1, 2, 3))
    editor.queryEditableText().insertText(0, links, len(links))
    wait_for("the typed links in the editor",
             lambda: editor.queryText().getText(0, -1) == links)
    wait_for("the download button to be enabled", lambda: sensitive(named("Descargar")))

    # Keyboard order of the form, from the editor on, with real key presses.
    window_id = focus_window()
    editor.queryComponent().grabFocus()

    def focused():
        # While the list has the focus, so has its current row: the list counts.
        found = [n for n in tree() if states(n).contains(pyatspi.STATE_FOCUSED)]
        widgets = [n for n in found if n.getRoleName() != "list item"
                   and states(n).contains(pyatspi.STATE_FOCUSABLE)]
        if widgets:
            return widgets[-1]
        return found[0] if found else None

    wait_for("the editor to take the focus", lambda: focused() is not None
             and focused().name == "Enlaces")
    seen = []
    for expected in TAB_ORDER:
        before = focused()
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Tab"], env=env, timeout=TIMEOUT)
        now = wait_for("the focus to move after %r" % seen,
                       lambda: (lambda f: f if f is not None and f != before else None)(focused()))
        shown = "<combo box>" if now.getRoleName() == "combo box" else now.name
        seen.append(shown)
        if shown != expected:
            fail("keyboard order: after the editor came %r, expected %r" % (seen, TAB_ORDER))

    # A run through the fake engine: the first waits at half way and is cancelled, the second
    # completes and the third fails.
    press(named("Descargar", "push button"))
    # While it downloads, the row's name carries its speed and time left too.
    first = "Primero, Descargando, 50%"
    running = wait_for("the row %r" % first, lambda: next(
        (n for n in tree() if n.getRoleName() == "list item" and n.name.startswith(first)), None))
    if "1,00 MiB/s" not in running.name or "00:01" not in running.name:
        fail("the running row's name %r has no speed or time left" % running.name)
    press(wait_for("the cancel button", lambda: named("Cancelar actual", "push button")))
    rows = ["Primero, Cancelado, http://127.0.0.1:9/v/uno1",
            "Video de prueba, Completado, video-de-prueba.mp4 · 9 B",
            "Tercero, Error, yt-dlp finalizó con código 2. Revisá el detalle técnico."]

    def row_names():
        return [n.name for n in tree() if n.getRoleName() == "list item" and showing(n)
                and n.name.split(", ")[0] in ("Primero", "Video de prueba", "Tercero")]

    seen = []

    def rows_read():
        seen[:] = row_names()
        return seen == rows

    deadline = time.monotonic() + TIMEOUT
    while not rows_read():
        if time.monotonic() > deadline:
            fail("the rows read %r, expected %r" % (seen, rows))
        time.sleep(0.1)
    if not os.path.exists(arrived):
        fail("the completed download left no file at " + arrived)
    queue = next((n for n in tree() if n.getRoleName() == "list" and showing(n)
                  and any(c.name in rows for c in (n.getChildAtIndex(i)
                                                   for i in range(n.childCount)) if c)), None)
    if queue is None or not queue.name:
        fail("the queue list has no name: %s" % (describe(pyatspi, queue) if queue else None))
    if shutil.which("import"):
        os.makedirs(shots, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(shots, "a11y-done.png")],
                       env=env, timeout=TIMEOUT)

    def key(*keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers"] + list(keys), env=env,
                       timeout=TIMEOUT)

    def tab_to(name_of, wanted, limit=30):
        for _ in range(limit):
            if name_of(focused()) == wanted:
                return focused()
            before = focused()
            key("Tab")
            wait_for("the focus to move", lambda: focused() is not None and focused() != before)
        fail("Tab never reached %r" % wanted)

    # The whole window's keyboard order, one step back from the editor to the header's button.
    editor = named("Enlaces", "text")
    editor.queryEditableText().insertText(0, "http://127.0.0.1:9/v/otro", 25)
    wait_for("the download button to be enabled again", lambda: sensitive(named("Descargar")))
    editor.queryComponent().grabFocus()
    wait_for("the editor to take the focus", lambda: focused() is not None
             and focused().name == "Enlaces")
    key("shift+Tab")
    wait_for("the update button to take the focus", lambda: focused() is not None
             and focused().name == "Actualizar")
    reveal_name = None

    def stop_name(node):
        if node is None:
            return None
        role = node.getRoleName()
        if role == "combo box":
            return "<combo box>"
        if role in ("list", "list item"):
            return "<list>"
        if role == "push button" and node.description and node.name.startswith("Mostrar en"):
            return "<reveal>"
        return node.name

    # A reader is told when the current row gains and loses the focus with its list.
    from gi.repository import Atspi, GLib
    row_focus = []

    def on_focus(event):
        try:
            if event.source.get_role_name() == "list item":
                row_focus.append((event.detail1, event.source.get_name()))
        except Exception:
            pass

    focus_listener = Atspi.EventListener.new(on_focus)
    focus_listener.register("object:state-changed:focused")
    seen = [stop_name(focused())]
    while len(seen) < len(WINDOW_ORDER):
        before = focused()
        key("Tab")
        now = wait_for("the focus to move after %r" % seen,
                       lambda: (lambda f: f if f is not None and f != before else None)(focused()))
        if now.getRoleName() == "list" and now.name == "Descargas":
            wait_for("the current row to have the focus with its list", lambda: any(
                states(now.getChildAtIndex(i)).contains(pyatspi.STATE_FOCUSED)
                for i in range(now.childCount)))
        if stop_name(now) == "<list>" and seen[-1] == "<list>":
            continue  # the list, then its current row
        seen.append(stop_name(now))
        if stop_name(now) == "<reveal>":
            reveal_name = now.name
            # The list's current row gave up the focus with its list.
            queue = [n for n in tree() if n.getRoleName() == "list" and n.name == "Descargas"]
            rows = [q.getChildAtIndex(i) for q in queue for i in range(q.childCount)]
            if not rows:
                fail("no rows in the queue list %r" % [describe(pyatspi, q) for q in queue])
            claiming = [describe(pyatspi, n) for n in rows
                        if states(n).contains(pyatspi.STATE_FOCUSED)]
            if claiming:
                fail("rows claim the focus while the reveal button has it: %r" % claiming)

            def told_lost():
                while GLib.MainContext.default().iteration(False):
                    pass
                gained = [name for on, name in row_focus if on == 1]
                return gained and (0, gained[-1]) in row_focus
            wait_for("a row's focus gained and then lost to be told", told_lost)
            focus_listener.deregister("object:state-changed:focused")
    if seen != WINDOW_ORDER:
        fail("window keyboard order: %r, expected %r" % (seen, WINDOW_ORDER))
    # Among many reveal buttons, each is told apart by its row's title.
    if reveal_name != "Mostrar en la carpeta: Video de prueba":
        fail("the reveal button is named %r, not after its row" % reveal_name)

    # The reveal button: a push button named by its tooltip, pressed with Space and Enter.
    key("shift+Tab")
    wait_for("the reveal button again", lambda: stop_name(focused()) == "<reveal>")
    button = focused()
    if button.getRoleName() != "push button" or not reveal_name:
        fail("the reveal button reads %s" % describe(pyatspi, button))
    key("space")
    key("Return")
    file_uri = "file://" + arrived
    wait_for("two calls of the file manager for %s" % file_uri,
             lambda: os.path.exists(calls)
             and open(calls).read().split("\n")[:2] == [file_uri, file_uri])

    # The row actions: from the list's current row, Shift+F10 opens a menu a screen reader
    # reads, found as the editor's below is, each entry an item it can press.
    key("shift+Tab")
    wait_for("the queue list again", lambda: stop_name(focused()) == "<list>")
    from gi.repository import Atspi, GLib
    row_events = []
    row_listener = Atspi.EventListener.new(lambda event: row_events.append(event.source))
    row_listener.register("object:state-changed:focused")
    key("shift+F10")
    key("Down")
    row_actions = {"Abrir", "Mostrar en la carpeta", "Ver detalle técnico", "Reintentar",
                   "Cancelar", "Quitar de la lista", "Copiar enlace"}

    def row_menu():
        while GLib.MainContext.default().iteration(False):
            pass
        for source in row_events:
            try:
                if source.get_role_name() == "menu item" and source.get_name() in row_actions:
                    menu = source.get_parent()
                    return [menu.get_child_at_index(i) for i in range(menu.get_child_count())]
            except Exception:
                continue
        return None

    entries = wait_for("the row menu", row_menu)
    row_listener.deregister("object:state-changed:focused")
    names = [entry.get_name() for entry in entries]
    if "Copiar enlace" not in names or not set(names) <= row_actions:
        fail("the row menu reads %r" % names)
    for entry in entries:
        action = entry.get_action_iface()
        if action is None or action.get_n_actions() < 1:
            fail("the row action %r cannot be pressed" % entry.get_name())
    key("Escape")

    # The folder chooser, opened from the keyboard, in Spanish.
    def everything():
        return [n for n, _ in walk(app)]

    choose = named("Elegir carpeta…", "push button")
    choose.queryComponent().grabFocus()
    wait_for("the folder button to take the focus",
             lambda: focused() is not None and focused().name == "Elegir carpeta…")
    key("space")
    dialog = wait_for("the folder chooser", lambda: next(
        (n for n in everything() if n.getRoleName() in ("dialog", "file chooser")
         and n.name == "Elegí la carpeta de destino"), None))

    def texts_in(node, roles):
        return [n.name for n, _ in walk(node) if n.getRoleName() in roles and n.name]

    buttons = wait_for("the chooser's buttons", lambda: texts_in(dialog, ("push button",)))
    labels = texts_in(dialog, ("label",))
    if "Cancelar" not in buttons or "Elegir" not in buttons:
        fail("the folder chooser's buttons read %r" % buttons)
    english = [t for t in buttons + labels if t in ("Cancel", "Look in:", "Directory:",
                                                    "Files of type:", "Back", "Forward")]
    if english:
        fail("the folder chooser still reads %r (all: %r)" % (english, buttons + labels))
    key("Escape")
    wait_for("the folder chooser to close", lambda: not any(
        n.name == "Elegí la carpeta de destino" and showing(n) for n in everything()))

    # The editor's context menu, in Spanish. With no window manager
    # on the display, the window takes the keyboard back only when given it.
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id], env=env, timeout=TIMEOUT)
    editor.queryComponent().grabFocus()
    wait_for("the editor to take the focus again", lambda: focused() is not None
             and focused().name == "Enlaces")
    # A popup menu is no child of the application over AT-SPI: it is found as a screen reader
    # finds it, by the focus moving onto its first item.
    from gi.repository import Atspi, GLib
    focus_events = []
    listener = Atspi.EventListener.new(lambda event: focus_events.append(event.source))
    listener.register("object:state-changed:focused")
    extents = editor.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(extents.x + 40),
                    str(extents.y + extents.height // 2), "click", "3"], env=env, timeout=TIMEOUT)
    key("Down")

    def menu_items():
        while GLib.MainContext.default().iteration(False):
            pass
        for source in focus_events:
            try:
                if source.get_role_name() == "menu item":
                    menu = source.get_parent()
                    return [menu.get_child_at_index(i).get_name().split("\t")[0]
                            for i in range(menu.get_child_count())]
            except Exception:
                continue
        return None

    items = wait_for("the editor's context menu", menu_items)
    listener.deregister("object:state-changed:focused")
    for wanted in ("Deshacer", "Copiar", "Pegar"):
        if wanted not in items:
            fail("the context menu reads %r" % items)
    key("Escape")

    follow_a_download(pyatspi, tree, named, press, sensitive, editor)


def follow_a_download(pyatspi, tree, named, press, sensitive, editor):
    """What a screen reader hears while a download goes from 0 to 100 % and completes: the row's
    value and name changes, a bounded number of them, the last saying it completed."""
    from gi.repository import Atspi, GLib
    heard = []

    def on_event(event):
        try:
            if event.source.get_role_name() != "list item":
                return
            # Read when heard, as a reader reads it: the event carries no name or value.
            source = event.source
            if event.type.endswith("accessible-value"):
                has_value = "Value" in source.get_interfaces()
                heard.append(("value", Atspi.Value.get_current_value(source) if has_value
                              else None))
            else:
                heard.append(("name", source.get_name()))
        except Exception as error:
            heard.append(("error", str(error)))

    def pump():
        while GLib.MainContext.default().iteration(False):
            pass

    listener = Atspi.EventListener.new(on_event)
    kinds = ("object:property-change:accessible-value", "object:property-change:accessible-name")
    for kind in kinds:
        listener.register(kind)
    link = "http://127.0.0.1:9/v/cuarto"
    text = editor.queryEditableText()
    text.setTextContents(link)
    wait_for("the download button to be enabled for the fourth link",
             lambda: sensitive(named("Descargar")))
    # The program learns of the listeners from the registry; let that arrive first.
    deadline = time.monotonic() + 1.0
    while time.monotonic() < deadline:
        pump()
        time.sleep(0.05)
    press(named("Descargar", "push button"))
    done = "%s, Completado, " % STEPPED

    def completed():
        pump()
        return any(kind == "name" and isinstance(data, str) and data.startswith(done)
                   for kind, data in heard)

    deadline = time.monotonic() + TIMEOUT
    while not completed():
        if time.monotonic() > deadline:
            fail("no name change said %r; heard %r; the rows read %r" % (done, heard, [
                n.name for n in tree() if n.getRoleName() == "list item"]))
        time.sleep(0.1)
    deadline = time.monotonic() + 1.0  # anything still on its way
    while time.monotonic() < deadline:
        pump()
        time.sleep(0.05)
    for kind in kinds:
        listener.deregister(kind)

    errors = [data for kind, data in heard if kind == "error"]
    values = [data for kind, data in heard if kind == "value"]
    names = [data for kind, data in heard if kind == "name"]
    report = "values %r, names %r" % (values, names)
    if errors:
        fail("the events could not be read: %r (%s)" % (errors, report))
    if None in values:
        fail("a row told of a value change has no value: " + report)
    if not 3 <= len(values) <= MOST_EVENTS or not 3 <= len(names) <= MOST_EVENTS:
        fail("a download of 51 progress lines gave %d value and %d name changes: %s"
             % (len(values), len(names), report))
    if values != sorted(values) or values[-1] != 100 or not any(0 < v < 100 for v in values):
        fail("the values heard do not climb from 0 to 100: " + report)
    if not (isinstance(names[-1], str) and names[-1].startswith(done)):
        fail("the last name heard is not the completed row's: " + report)
    # The row itself: a value of 100 out of 0 to 100.
    row = next((n for n in tree() if n.getRoleName() == "list item" and n.name.startswith(done)),
               None)
    if row is None:
        fail("no row reads %r" % done)
    value = row.queryValue()
    if (value.minimumValue, value.maximumValue, value.currentValue) != (0, 100, 100):
        fail("the completed row's value reads %r of %r to %r"
             % (value.currentValue, value.minimumValue, value.maximumValue))
    print("heard %d value and %d name changes: %s" % (len(values), len(names), report),
          flush=True)


if __name__ == "__main__":
    if sys.argv[1:2] == ["--file-manager"]:
        sys.exit(file_manager(sys.argv[2]))
    if os.environ.get("PELORIN_A11Y_ROOT"):
        sys.exit(inner(sys.argv[1:]))
    sys.exit(outer(sys.argv[1:]))
