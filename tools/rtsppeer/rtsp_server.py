#!/usr/bin/python3
"""A live RTSP test source on 127.0.0.1 for the SDK's tests: GStreamer's RTSP
server with a moving test picture encoded by x264.

Prints the bound port on the first line of stdout, then serves until killed.
Runs with the system's interpreter (/usr/bin/python3), where python3-gi lives.

With --stamp the picture carries the moment it entered the server as a time
code the latency benchmark reads back (bench/RtspLatencyBench.cpp): a 64-bit
word drawn as 4 rows of 16 blocks of 16x16 pixels from the top left corner,
most significant bit first, white (Y 235) for 1 and black (Y 16) for 0. The
word holds CLOCK_MONOTONIC microseconds in bits 63..16, the frame number
modulo 256 in bits 15..8, and in bits 7..0 the XOR of the other seven bytes
with 0x5A. Blocks on the encoder's 16x16 grid keep the code readable after
compression.

With --step-back N the coded pictures from the N-th on carry time stamps
400 ms earlier than the ones before: the stream's time steps back once.
"""
import argparse
import sys
import time

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

ENCODE = ("x264enc tune=zerolatency speed-preset=ultrafast key-int-max=10 "
          "! identity name=coded ! rtph264pay name=pay0 pt=96 config-interval=1")
STEP_BACK_NS = 400 * 1000 * 1000
CODE_BLOCK = 16
CODE_COLUMNS = 16
CODE_ROWS = 4


def time_code(micros, frame):
    word = ((micros & 0xFFFFFFFFFFFF) << 16) | ((frame & 0xFF) << 8)
    check = 0x5A
    for shift in range(8, 64, 8):
        check ^= (word >> shift) & 0xFF
    return word | check


class StampedSource:
    """Pushes I420 pictures into the appsrc of each prepared media at the
    frame rate: a grey ramp, a moving white square and the time code."""

    def __init__(self, width, height, fps):
        self.width, self.height, self.fps = width, height, fps
        self.frame = 0
        self.sources = []
        ramp = bytes(16 + (x * 219) // max(width - 1, 1) for x in range(width))
        self.base = bytearray(ramp * height + bytes([128]) * (2 * (width // 2) * (height // 2)))
        self.white = bytes([235]) * CODE_BLOCK
        self.black = bytes([16]) * CODE_BLOCK
        GLib.timeout_add(max(1, 1000 // fps), self.push)

    def configure(self, _factory, media):
        src = media.get_element().get_by_name("src")
        self.sources.append(src)
        media.connect("unprepared", lambda _m: self.sources.remove(src))

    def draw_square(self, picture):
        side = min(64, self.width // 4, self.height // 4)
        span = max(self.width - side, 1)
        x = (self.frame * 8) % (2 * span)
        x = x if x < span else 2 * span - x
        y = self.height - side - 8 if self.height > side + 8 else 0
        row = bytes([235]) * side
        for r in range(y, y + side):
            start = r * self.width + x
            picture[start:start + side] = row

    def draw_code(self, picture, word):
        for bit in range(CODE_ROWS * CODE_COLUMNS):
            block = self.white if (word >> (63 - bit)) & 1 else self.black
            x = (bit % CODE_COLUMNS) * CODE_BLOCK
            y = (bit // CODE_COLUMNS) * CODE_BLOCK
            for r in range(y, y + CODE_BLOCK):
                start = r * self.width + x
                picture[start:start + CODE_BLOCK] = block

    def push(self):
        if self.sources:
            picture = bytearray(self.base)
            self.draw_square(picture)
            micros = time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000
            self.draw_code(picture, time_code(micros, self.frame))
            buffer = Gst.Buffer.new_wrapped(bytes(picture))
            for src in list(self.sources):
                src.emit("push-buffer", buffer)
            self.frame += 1
        return True


class StepBack:
    """Moves the time stamps of the coded pictures from the N-th on back by
    STEP_BACK_NS, in each prepared media."""

    def __init__(self, at):
        self.at = at

    def configure(self, _factory, media):
        count = [0]

        def probe(_pad, info):
            count[0] += 1
            if count[0] >= self.at:
                buffer = info.get_buffer()
                if buffer.pts != Gst.CLOCK_TIME_NONE:
                    buffer.pts -= STEP_BACK_NS
                if buffer.dts != Gst.CLOCK_TIME_NONE:
                    buffer.dts -= STEP_BACK_NS
            return Gst.PadProbeReturn.OK

        coded = media.get_element().get_by_name("coded")
        coded.get_static_pad("src").add_probe(Gst.PadProbeType.BUFFER, probe)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--width", type=int, default=320)
    parser.add_argument("--height", type=int, default=240)
    parser.add_argument("--fps", type=int, default=25)
    parser.add_argument("--path", default="/test")
    parser.add_argument("--stamp", action="store_true",
                        help="draw each picture's time code (needs 256x64 pixels)")
    parser.add_argument("--step-back", type=int, default=0,
                        help="coded pictures from this one on are stamped 400 ms earlier")
    args = parser.parse_args()
    if args.stamp and (args.width < CODE_BLOCK * CODE_COLUMNS or args.height < CODE_BLOCK * CODE_ROWS):
        parser.error("--stamp needs at least 256x64 pixels")

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service("0")
    factory = GstRtspServer.RTSPMediaFactory()
    caps = f"video/x-raw,width={args.width},height={args.height},framerate={args.fps}/1"
    if args.stamp:
        # The newest picture only: one left waiting before the stream plays is dropped, not sent late.
        factory.set_launch(
            "( appsrc name=src is-live=true do-timestamp=true format=time max-buffers=1 leaky-type=downstream "
            f"caps={caps},format=I420 ! {ENCODE} )")
        stamped = StampedSource(args.width, args.height, args.fps)
        factory.connect("media-configure", stamped.configure)
    else:
        factory.set_launch(
            f"( videotestsrc is-live=true pattern=ball ! {caps} ! videoconvert ! {ENCODE} )")
    if args.step_back > 0:
        factory.connect("media-configure", StepBack(args.step_back).configure)
    factory.set_shared(True)
    server.get_mount_points().add_factory(args.path, factory)
    if server.attach(None) == 0:
        print("0", flush=True)
        return 1
    print(server.get_bound_port(), flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
