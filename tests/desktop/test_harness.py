"""The harness's own requests to the X server, on a server kept busy by another
client, as a starting app keeps it with its first frames."""

import threading
import unittest

from Xlib import X, display as xdisplay

import harness


class CloseRequestTest(unittest.TestCase):

    def test_every_close_request_reaches_the_window_while_the_server_is_busy(self):
        display = harness.Display()
        self.addCleanup(display.stop)
        owner = xdisplay.Display(display.name)
        self.addCleanup(owner.close)
        window = owner.screen().root.create_window(0, 0, 10, 10, 0, X.CopyFromParent)
        window.map()
        owner.sync()

        # Another client sends pictures as fast as the server takes them in.
        stop = threading.Event()

        def draw():
            painter = xdisplay.Display(display.name)
            try:
                pixmap = painter.screen().root.create_pixmap(256, 250, painter.screen().root_depth)
                gc = pixmap.create_gc()
                pixels = bytes(256 * 250 * 4)
                while not stop.is_set():
                    pixmap.put_image(gc, 0, 0, 256, 250, X.ZPixmap, 24, 0, pixels)
                    painter.flush()
            finally:
                painter.close()

        painter = threading.Thread(target=draw)
        painter.start()
        try:
            for _ in range(100):
                harness.request_close(display, window.id)
        finally:
            stop.set()
            painter.join()

        owner.sync()
        received = 0
        while owner.pending_events():
            if owner.next_event().type == X.ClientMessage:
                received += 1
        self.assertEqual(received, 100)


if __name__ == "__main__":
    unittest.main()
