/*
 * Turns argv into a checked CaptureOptions, holds the help text and fits the 4:3 picture into a
 * frame. The arguments are read once from left to right, and small parsers turn each text into
 * numbers, refusing anything left over behind them. Rules that involve several options are judged
 * only after the last argument, so the order of options does not matter, and a repeated option
 * takes its last value. A failure leaves one line in *error, while the options may already hold
 * values from earlier arguments, so they are of use only after a return of true.
 */
#include "capture_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kLatestStart = kLatestCaptureStart;
// The help text states this limit as a plain 8192, so the two have to change together.
constexpr int kMaxSide = 8192;

// Takes the text only as a whole: "1.5" passes, while "1.5s" leaves the end pointer at the "s" and
// is refused. *value is untouched on failure.
bool ParseDouble(const char* text, double* value) {
    if (!text || !*text) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    const double v = std::strtod(text, &end);
    // strtod also reads "inf" and "nan"; isfinite turns them away, since comparisons with NaN are
    // false and would slip through the range checks of the caller.
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// Reads the decimal digits from text up to stop, which need not be the end of the string: that
// lets the callers parse the part before a "/" or an "x" in place. Signs, spaces and an empty
// range are refused, and *value is written only on success.
bool ParseInt(const char* text, const char* stop, int64_t* value) {
    if (text == stop || *text < '0' || *text > '9') return false;
    int64_t v = 0;
    for (const char* p = text; p != stop; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Checked after each digit, so v is at most 1000000000 before the next multiplication and
        // the product stays far inside 64 bits. Exactly 1000000000 is still accepted.
        if (v > 1000000000) return false;
    }
    *value = v;
    return true;
}

// "60" becomes 60/1 and "60000/1001" keeps both numbers, without reducing the fraction. "30/"
// fails because the part after the slash is empty. Both limits are compared by multiplication,
// which keeps fractional rates exact: 60000 lies between 1001 and 240 * 1001 = 240240, so it
// passes, while "1/2" has num below den and does not.
bool ParseRate(const char* text, FrameRate* rate) {
    const char* slash = std::strchr(text, '/');
    const char* end = text + std::strlen(text);
    int64_t num = 0, den = 1;
    if (!ParseInt(text, slash ? slash : end, &num)) return false;
    if (slash && !ParseInt(slash + 1, end, &den)) return false;
    // A frame takes den/num seconds; 1 to 240 frames per second keeps the audio chunks small.
    if (num <= 0 || den <= 0 || num > 240 * den || num < den) return false;
    rate->num = num;
    rate->den = den;
    return true;
}

// Splits at the first "x": "1920x1080" gives 1920 and 1080. "800x" fails on its empty second part
// and "800x600x2" on the second "x", which is no digit. The limits are checked in 64 bits before
// the values are narrowed to int.
bool ParseSize(const char* text, int* width, int* height) {
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    int64_t w = 0, h = 0;
    if (!ParseInt(text, x, &w) || !ParseInt(x + 1, text + std::strlen(text), &h)) return false;
    // yuv420p needs even sides; a picture smaller than 64 x 48 shows nothing.
    if (w < 64 || h < 48 || w > kMaxSide || h > kMaxSide || w % 2 || h % 2) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

}  // namespace

// The literals join into one string with static lifetime, so the caller must not free it. Defaults
// and limits are written out by hand here and need updating along with the code that sets them.
// --report-fd and --queue-fd are parsed but not listed, as they serve the processes that --jobs
// starts.
const char* CaptureUsage() {
    return "usage: lumenfair-capture [--from SECONDS] [--to SECONDS] [--fps N|N/D] [--size WxH]\n"
           "                         [--upscale] [--out DIR] [--video FILE.mp4] [--frames]\n"
           "                         [--every N] [--force] [--assets DIR] [--jobs N]\n"
           "       lumenfair-capture --segment K/N --out DIR [--frames] [--video-piece] ...\n"
           "       lumenfair-capture --join DIR [--video FILE.mp4]\n"
           "\n"
           "Renders the Lumenfair show frame by frame in a hidden window: frame k shows show\n"
           "time FROM + k / FPS, the music and its spectrum follow the same clock, and the same\n"
           "arguments give the same pictures bit for bit.\n"
           "\n"
           "  --from SECONDS   show time of the first frame (default 0, below 117)\n"
           "  --to SECONDS     stop before this show time (default: when the end fade is black\n"
           "                   and the intro would exit, about 116.85 s)\n"
           "  --fps N|N/D      frames per second, e.g. 60, 30, 60000/1001 (default 60)\n"
           "  --size WxH       frame size of the PNGs and the video, even numbers up to\n"
           "                   8192 (default 800x600); the show is drawn natively in the\n"
           "                   largest 4:3 rectangle of it, black around: 1920x1080 gives a\n"
           "                   1440 x 1080 picture. A size the GL cannot draw (its maximum\n"
           "                   viewport, texture or renderbuffer size) is refused before\n"
           "                   rendering, naming the limit\n"
           "  --upscale        with --size, draw the 800 x 600 picture and scale it up into\n"
           "                   the video frame instead (the PNGs stay 800 x 600)\n"
           "  --frames         write DIR/frame-000000.png ... (W x H, lossless) and\n"
           "                   DIR/audio.wav (the music over the same span, with the fade)\n"
           "  --every N        with --frames, write only frames 0, N, 2N, ... (they keep their\n"
           "                   numbers; the WAV still covers the whole span)\n"
           "  --out DIR        folder for --frames (default ./capture); one capture at a time\n"
           "                   writes into it, and one holding another capture's frames is\n"
           "                   refused unless --force is given\n"
           "  --force          with --frames, first remove the frame-NNNNNN.png and audio.wav\n"
           "                   of an earlier capture in DIR (no other file, nor a link)\n"
           "  --video FILE     encode an H.264/AAC MP4 with ffmpeg (yuv420p); one capture at a\n"
           "                   time writes FILE\n"
           "  --assets DIR     folder holding music/ and textures/ (default: the current folder\n"
           "                   when it holds them, else the program's folder, the source\n"
           "                   tree of a build folder, or <prefix>/share/lumenfair)\n"
           "  --jobs N         render with N processes side by side (default: one per core\n"
           "                   this process may use); the span is cut into even segments of\n"
           "                   30 frames (at least 0.5 s), each process renders a run of them\n"
           "                   one after another and then takes over the end of another's\n"
           "                   run, so that all end together; a segment that does not follow\n"
           "                   the one before is rendered after a short run-in (16 frames;\n"
           "                   more in the end fade), so the files are the same for every\n"
           "                   N >= 2 and within 2 levels of --jobs 1, which renders in this\n"
           "                   one process. Fewer jobs run where they would not fit into the\n"
           "                   memory available: each is counted as 200 MB + 40 bytes a\n"
           "                   frame pixel, or 400 MB + 160 bytes a pixel with --frames or\n"
           "                   --video (1.4 GB at 2880x2160)\n"
           "  --segment K/N    render only segment K of the span cut into N segments as\n"
           "                   --jobs cuts it (--jobs prints its N; frames keep their\n"
           "                   numbers in the whole span) into DIR, with the music of that\n"
           "                   segment as DIR/audio-K-of-N.wav; for spreading a capture\n"
           "                   over machines with a job runner, which starts a process a\n"
           "                   segment: an N below 48 cuts segments that fall in length, the\n"
           "                   first up to six times as long as the last, so that the short\n"
           "                   ones at the end fill the gaps\n"
           "  --video-piece    with --segment, also encode DIR/video-K-of-N.mp4\n"
           "  --join DIR       join the segments rendered into DIR: their WAV pieces into\n"
           "                   DIR/audio.wav, and with --video their video pieces into FILE\n"
           "                   without encoding them again\n"
           "  --help           this text\n"
           "Without --frames or --video the show is rendered and nothing is written (a dry run).\n"
           "\n"
           "The glow trail is a feedback of earlier frames, so a capture that starts late needs\n"
           "a run-in: two seconds of frames before --from are rendered and not written, which\n"
           "brings the first written frame level with a capture started at 0.\n";
}

namespace {
// What the options ask together: a span that lies in the show, and --segment with what goes
// with it.
bool CheckCombinations(const CaptureOptions& options, std::string* error) {
    // The rules are tried in order and only the first broken one is told.
    if (options.from >= kLatestStart) {
        *error = "--from must lie before the end of the show (117 s)";
        return false;
    }
    // A negative value is the default and stands for the end of the fade, so it is not compared.
    // Equal times are refused as well, since the capture stops before --to and no frame would fit
    // between them.
    if (options.to >= 0 && options.to <= options.from) {
        *error = "--to must lie after --from";
        return false;
    }
    // --jobs 1 may stand beside --segment, as it asks for the one process that runs anyway; 0
    // means the option was not given.
    if (options.segments > 0 && options.jobs > 1) {
        *error = "--segment renders one segment in this process; --jobs cannot go with it";
        return false;
    }
    if (options.segments > 0 && !options.video.empty()) {
        *error = "--segment writes a video piece with --video-piece; --join makes the MP4";
        return false;
    }
    // Descriptor 0 is a valid one, hence the comparison with 0 and the default of -1. The report
    // descriptor is needed too, because the runner hands out the next segment in answer to one
    // reported done.
    if (options.queueFd >= 0 && (options.segments == 0 || options.reportFd < 0)) {
        *error = "--queue-fd is for the jobs of --jobs: it goes with --segment and --report-fd";
        return false;
    }
    if (options.videoPiece && options.segments == 0) {
        *error = "--video-piece goes with --segment";
        return false;
    }
    return true;
}
}  // namespace

bool ParseCaptureOptions(int argc, char** argv, CaptureOptions* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        const char* value = nullptr;
        const size_t equals = name.find('=');
        // "--size=1920x1080" is cut at its first "=", so "--out=a=b" names the folder "a=b". The
        // value points into argv rather than into name, which is shortened right after.
        if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            value = argv[i] + equals + 1;
            name.resize(equals);
        }
        // Gives the text after "=" if there was one, else takes the next argument and moves i past
        // it, so an option may call it only once. A null return means *error is already filled in.
        // "--from -5" does get its value here, as only two dashes mark an option, and is then
        // refused by the range check.
        auto needValue = [&]() -> const char* {
            if (value) return value;
            // "--out --to 0.05" lost the folder's name; it must not make a folder "--to". A
            // value that does start with -- can still be given as --out=--name.
            if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) == 0) {
                *error = name + " needs a value, and \"" + argv[i + 1] + "\" is an option (write " +
                         name + "=" + argv[i + 1] + " if it is the value)";
                return nullptr;
            }
            if (i + 1 < argc) return argv[++i];
            *error = name + " needs a value";
            return nullptr;
        };
        // Returns false so that a branch can report and leave in a single statement.
        auto bad = [&](const char* v) {
            *error = "bad value for " + name + ": \"" + v + "\"";
            return false;
        };
        // Parsing goes on after the help flag, so an unknown option behind it still makes the
        // whole call fail.
        if (name == "--help" || name == "-h") {
            options->help = true;
        } else if (name == "--frames" && !value) {
            options->frames = true;
        } else if (name == "--force" && !value) {
            options->force = true;
        } else if (name == "--upscale" && !value) {
            options->upscale = true;
        } else if (name == "--from" || name == "--to") {
            const char* v = needValue();
            if (!v) return false;
            double t = 0;
            // The upper limit is only a coarse bound for both options. How --from lies to the show
            // and to --to is checked once all arguments are read, as either may come first.
            if (!ParseDouble(v, &t) || t < 0 || t >= 1e6) return bad(v);
            (name == "--from" ? options->from : options->to) = t;
        } else if (name == "--fps") {
            const char* v = needValue();
            if (!v) return false;
            if (!ParseRate(v, &options->fps)) return bad(v);
        } else if (name == "--video-piece" && !value) {
            options->videoPiece = true;
        } else if (name == "--jobs" || name == "--report-fd" || name == "--queue-fd") {
            const char* v = needValue();
            if (!v) return false;
            int64_t n = 0;
            // --jobs 0 is refused although 0 is the field's default for one process per core: that
            // choice is made by leaving the option out. The two descriptors may be 0.
            if (!ParseInt(v, v + std::strlen(v), &n) || n > 1024 || (name == "--jobs" && n < 1))
                return bad(v);
            (name == "--jobs"        ? options->jobs
             : name == "--report-fd" ? options->reportFd
                                     : options->queueFd) = static_cast<int>(n);
        } else if (name == "--segment") {
            const char* v = needValue();
            if (!v) return false;
            if (!ParseSegment(v, &options->segment, &options->segments)) return bad(v);
        } else if (name == "--every") {
            const char* v = needValue();
            if (!v) return false;
            // A step of 0 is a valid number to ParseInt, so it needs its own check; every Nth
            // frame has no meaning for it.
            if (!ParseInt(v, v + std::strlen(v), &options->every) || options->every < 1)
                return bad(v);
        } else if (name == "--size") {
            const char* v = needValue();
            if (!v) return false;
            if (!ParseSize(v, &options->width, &options->height)) return bad(v);
        } else if (name == "--out" || name == "--video" || name == "--assets" || name == "--join") {
            const char* v = needValue();
            if (!v) return false;
            // "--video=" arrives as an empty text, not as null. An empty video, join or assets
            // field stands for an option that was not given, so taking it would silently drop what
            // was asked for.
            if (!*v) return bad(v);
            (name == "--out"     ? options->outDir
             : name == "--video" ? options->video
             : name == "--join"  ? options->join
                                 : options->assets) = v;
        } else {
            *error = "unknown option " + std::string(argv[i]);
            return false;
        }
    }
    return CheckCombinations(*options, error);
}

// A frame wider than 4:3 keeps its height and gets black at the sides: for 1920x1080, 4320 is not
// above 5760, so the picture is 1440x1080. A taller one is limited by its width: for 1280x1024,
// 4096 is above 3840, so the height becomes 960 and the width 1280.
void FitPicture(int width, int height, int* pictureWidth, int* pictureHeight) {
    int h = height;
    if (static_cast<int64_t>(h) * 4 > static_cast<int64_t>(width) * 3) h = width * 3 / 4;
    // The height is made even before the width is derived from it, and both round down so that the
    // picture stays inside the frame. For 70x70 the height is 52, the width comes out as 69 and
    // ends as 68.
    h -= h % 2;
    int w = h * 4 / 3;
    w -= w % 2;
    *pictureWidth = w;
    *pictureHeight = h;
}
