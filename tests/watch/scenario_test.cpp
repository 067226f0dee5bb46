// The monitor among the system's real programs: installed from a catalog
// that the installer wrote, resident while the installer runs on the same
// PC, and watched through pcsim's commands.
#include <png.h>

#include <cstdio>
#include <sstream>

#include "tests/watch/watch_fixture.h"

namespace {

namespace fs = std::filesystem;

const char* const product[9] = {"ZOZOZUVU.EXE", "ZEM2DISK.EXE", "ZEM.EXE",      "ZEMWATCH.EXE", "ZEMMENUS.EXE",
                                "ZEM.HLP",      "ZEMWHAT.EXE",  "ZEM2TAPE.EXE", "ZEMUTIL.EXE"};

// A machine on host directories: distribution diskette in A, C, network F.
struct machine_dirs {
    fs::path root;
    machine_dirs()
    {
        root = fs::temp_directory_path() / ("velmora-watch-scenario-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        for (const char* d : {"a", "c", "f"})
            fs::create_directories(root / d);
        watchtest::write_file(root / "a" / "INSTALL.EXE", "VELMORA-PROGRAM install\r\n");
        watchtest::write_file(root / "a" / "AUTOEXEC.BAT", "@ECHO OFF\r\n");
        watchtest::write_file(root / "a" / "CONFIG.SYS", "FILES=20\r\n");
        for (const char* n : product)
            watchtest::write_file(root / "a" / n, std::string("VELMORA-STANDIN\r\n") + n + "\r\n");
        std::ofstream(root / "machine.ini") << "[machine]\ndrive = A\nclock = 1995-06-14 18:05:00\n"
                                               "[environment]\nCOMSPEC = C:\\COMMAND.COM\nPATH = C:\\DOS\n"
                                               "[drive A]\ndir = a\nkind = floppy\nlabel = ZEMDIST\n"
                                               "[drive C]\ndir = c\nkind = fixed\n"
                                               "[drive F]\ndir = f\nkind = network\nserver = ONE\nlabel = SYS\n";
    }
    ~machine_dirs() { fs::remove_all(root); }
};

// Runs a host program with the machine description, input on its standard input.
std::string run_host(const std::string& command, const fs::path& machine, const std::string& input, int* status)
{
    fs::path in = machine.parent_path() / "input.txt";
    std::ofstream(in, std::ios::binary) << input;
    std::string cmd =
        "VELMORA_MACHINE='" + machine.string() + "' timeout 60 " + command + " < '" + in.string() + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    *status = pclose(p);
    return out;
}

std::string pcsim(const fs::path& machine, const std::string& script, int code = 0)
{
    int status = 0;
    std::string out = run_host(PCSIM_PATH, machine, script, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == code) << out;
    std::string lf;
    for (char c : out)
        if (c != '\r')
            lf.push_back(c);
    return lf;
}

TEST(watch_scenario, installed_from_the_catalog_the_installer_wrote)
{
    machine_dirs m;
    int status = 0;
    std::string out = run_host(INSTALL_PATH, m.root / "machine.ini", "f\rabc\r", &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_TRUE(fs::exists(m.root / "f" / "ZEM" / "ASDB.PAC")) << out;
    // The configuration copy through the resident ctl_block at vector 80h.
    sim::machine_desc desc;
    std::string error;
    ASSERT_TRUE(sim::load_machine((m.root / "machine.ini").string(), &desc, &error)) << error;
    desc.drive = 'F';
    test::sim_fixture f(desc);
    ASSERT_EQ(sim::run_program(f.pc(), "zemwatch", " /on").end, sim::run_end::resident) << f.output;
    far_ptr c = f.pc().vector(0x80);
    far_ptr cfg{f.pc().peek16(far_add(c, 18)), f.pc().peek16(far_add(c, 20))};
    far_ptr sched{f.pc().peek16(far_add(c, 26)), f.pc().peek16(far_add(c, 28))};
    EXPECT_EQ(f.pc().peek_text(far_add(cfg, 27), 40), "zem2tape /a /q\r");
    EXPECT_EQ(f.pc().peek16(far_add(cfg, 24)), 10) << "touch_rate_sec";
    EXPECT_EQ(f.pc().peek8(far_add(cfg, 26)), 0xFF) << "sched_days";
    EXPECT_EQ(f.pc().peek16(sched), 1080);
    EXPECT_EQ(f.pc().peek16(far_add(sched, 2)), 1110);
    EXPECT_EQ(f.pc().peek16(far_add(sched, 8)), 0) << "slot_interval";
    EXPECT_EQ(f.pc().peek16(far_add(sched, 10)), 1) << "done_today: the scheduler is off";
    EXPECT_EQ(f.pc().peek_text(far_ptr{f.pc().peek16(far_add(c, 14)), f.pc().peek16(far_add(c, 16))}, 130),
              "F:\\ZEM\\ASFT.PAC");
}

// The monitor resident on the catalog of drive A while the installer runs on the same
// PC, then pcsim's commands show its work.
TEST(watch_scenario, resident_while_the_installer_runs_and_through_pcsim)
{
    machine_dirs m;
    watchtest::schedule_config cfg;
    cfg.interval = 10;
    cfg.idle = 30;
    watchtest::write_file(m.root / "a" / "ZEM" / "ASDB.PAC", watchtest::catalog_bytes(cfg));
    watchtest::write_file(m.root / "c" / "NOTPROG.EXE", "just text\r\n");
    std::string out = pcsim(m.root / "machine.ini", "run zemwatch /on\n"
                                                    "run install\n"
                                                    "keys f\\r\n"
                                                    "keys abc\\r\n"
                                                    "create C:\\OLD.DAT 0\n"
                                                    "stamp C:\\OLD.DAT 1ECE 901F\n"
                                                    "cursor\n"
                                                    "exec C:\\OLD.DAT\n"
                                                    "keys x\n"
                                                    "exec C:\\OLD.DAT\n"
                                                    "exec C:\\NOTPROG.EXE\n"
                                                    "fcbopen C:OLD.DAT\n"
                                                    "create C:\\OLD2.DAT 0\n"
                                                    "stamp C:\\OLD2.DAT 1ECE 901F\n"
                                                    "fcbopen C:OLD2.DAT\n"
                                                    "keys x\n"
                                                    "fcbopen C:OLD2.DAT\n"
                                                    "cursor\n"
                                                    "mode 4\n"
                                                    "create F:\\OLD3.DAT 0\n"
                                                    "stamp F:\\OLD3.DAT 1ECE 901F\n"
                                                    "open F:\\OLD3.DAT\n"
                                                    "speaker\n"
                                                    "wav " +
                                                        (m.root / "tune.wav").string() +
                                                        "\n"
                                                        "mode 3\n"
                                                        "ticks 800\n"
                                                        "kbd\n"
                                                        "pc 2\n"
                                                        "kbd\n");
    auto has = [&out](const std::string& line) { return out.find("\n" + line + "\n") != std::string::npos; };
    EXPECT_TRUE(has("resident")) << out;
    EXPECT_NE(out.find("exit=0\n"), std::string::npos) << "the installer ran to its end\n" << out;
    EXPECT_TRUE(fs::exists(m.root / "f" / "ZEM" / "ASDB.PAC"));
    EXPECT_TRUE(has("exec C:\\OLD.DAT -> error 2")) << out;
    EXPECT_TRUE(has("exec C:\\OLD.DAT -> error 11")) << out;
    EXPECT_TRUE(has("exec C:\\NOTPROG.EXE -> error 11")) << out;
    EXPECT_TRUE(has("fcbopen C:OLD.DAT -> AL=00")) << "not examined: the last phantom\n" << out;
    EXPECT_NE(out.find("fcbopen C:OLD2.DAT -> AL=FF\nfcbopen C:OLD2.DAT -> AL=00\n"), std::string::npos) << out;
    // The cursor is back where the installer's output left it, not at 0,0.
    size_t before = out.find("\ncursor ");
    size_t after = out.find("\ncursor ", before + 1);
    ASSERT_NE(after, std::string::npos) << out;
    std::string cursor_before = out.substr(before, out.find('\n', before + 1) - before);
    EXPECT_EQ(out.substr(after, cursor_before.size() + 1), cursor_before + "\n") << out;
    EXPECT_NE(cursor_before, "\ncursor 0,0") << out;
    EXPECT_TRUE(has("open F:\\OLD3.DAT -> error 2")) << out;
    std::istringstream lines(out);
    std::string l;
    std::vector<std::string> tones;
    while (std::getline(lines, l))
        if (l.rfind("tone ", 0) == 0)
            tones.push_back(l.substr(0, l.find(" from")));
    EXPECT_EQ(tones, (std::vector<std::string>{"tone 235", "tone 264", "tone 313", "tone 235", "tone 264", "tone 235",
                                               "tone 296", "tone 264"}));
    std::string wav = watchtest::read_host(m.root / "tune.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 4), "WAVE");
    double seconds =
        (wav.size() - 44) / 22050.0; // 1.57 s from the first note on to the last off, a tenth of a second each side
    EXPECT_GT(seconds, 1.75);
    EXPECT_LT(seconds, 1.80);
    EXPECT_NE(wav.find('\xC0', 44), std::string::npos) << "a square wave";
    EXPECT_TRUE(has("kbd \"zem2tape /a /q\\r\"")) << "idle for more than 30 seconds at 18:05\n" << out;
    EXPECT_TRUE(has("kbd \"\"")) << "the second PC has its own keyboard\n" << out;
}

// A PNG file read back as rows of RGB pixels.
struct picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const
    {
        const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
        return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
    }
};

bool read_png(const fs::path& file, picture* pic)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    pic->width = static_cast<int>(image.width);
    pic->height = static_cast<int>(image.height);
    pic->rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, pic->rgb.data(), 0, nullptr) != 0;
}

// screen --png draws the text screen in the console font, 9 by 16 pixels a
// cell: the alert over the monitor's banner, then the screen it put back.
TEST(watch_scenario, screen_png_draws_the_alert_and_the_screen_it_restores)
{
    machine_dirs m;
    watchtest::write_file(m.root / "a" / "ZEM" / "ASDB.PAC", watchtest::catalog_bytes({}));
    fs::path alert = m.root / "alert.png", after = m.root / "after.png";
    std::string out = pcsim(m.root / "machine.ini", "run zemwatch /on\n"
                                                    "create C:\\OLD.DAT 0\n"
                                                    "stamp C:\\OLD.DAT 1ECE 901F\n"
                                                    "open C:\\OLD.DAT\n"
                                                    "screen --png " +
                                                        alert.string() +
                                                        "\n"
                                                        "keys x\n"
                                                        "screen --png " +
                                                        after.string() + "\n");
    EXPECT_EQ(out.find("error:"), std::string::npos) << out;
    picture shown, restored;
    ASSERT_TRUE(read_png(alert, &shown)) << out;
    ASSERT_TRUE(read_png(after, &restored)) << out;
    EXPECT_EQ(shown.width, 720);
    EXPECT_EQ(shown.height, 400);
    const uint32_t black = 0x000000, grey = 0xAAAAAA;
    auto cell_has = [](const picture& p, int row, int col, uint32_t colour) {
        for (int y = row * 16; y < row * 16 + 16; y++)
            for (int x = col * 9; x < col * 9 + 9; x++)
                if (p.at(x, y) == colour)
                    return true;
        return false;
    };
    // The banner's V (row 1, column 0): grey on black, its ninth pixel column blank.
    EXPECT_TRUE(cell_has(shown, 1, 0, grey));
    for (int y = 16; y < 32; y++)
        EXPECT_EQ(shown.at(8, y), black) << "scan line " << y;
    // The box's top border (row 10, columns 14-65), black on grey (70h): a
    // double line whose scan lines run through the ninth pixel column unbroken.
    int unbroken = 0;
    for (int y = 160; y < 176; y++) {
        bool all = true;
        for (int x = 15 * 9; x < 65 * 9; x++)
            all = all && shown.at(x, y) == black;
        unbroken += all;
    }
    EXPECT_EQ(unbroken, 2) << "the two lines of the double border";
    EXPECT_TRUE(cell_has(shown, 20, 65, grey));
    // Afterwards the box's area is blank again and the banner is as it was.
    for (int row = 10; row <= 20; row++)
        for (int col = 14; col <= 65; col++)
            ASSERT_FALSE(cell_has(restored, row, col, grey)) << row << "," << col;
    EXPECT_TRUE(std::equal(shown.rgb.begin(), shown.rgb.begin() + 720 * 3 * 64, restored.rgb.begin()));
}

TEST(watch_scenario, screen_png_without_its_font_says_where_to_get_one)
{
    machine_dirs m;
    int status = 0;
    std::string out = run_host("env VELMORA_CONSOLE_FONT=/nonexistent/font.psf " PCSIM_PATH, m.root / "machine.ini",
                               "screen --png " + (m.root / "x.png").string() + "\n", &status);
    EXPECT_NE(out.find("error: line 1: screen --png: /nonexistent/font.psf: cannot be read"), std::string::npos) << out;
    EXPECT_NE(out.find("console-data"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(m.root / "x.png"));
}

// The lines of pcsim's inspection commands: peek's line starts with the
// address, cursor's and kbd's with their names.
TEST(watch_scenario, pcsim_inspection_lines)
{
    machine_dirs m;
    std::string out = pcsim(m.root / "machine.ini", "peek 0040:001A 4\n"
                                                    "cursor\n"
                                                    "kbd\n");
    EXPECT_EQ(out, "0040:001A 1e 00 1e 00\n"
                   "cursor 0,0\n"
                   "kbd \"\"\n");
}

TEST(watch_scenario, commands_that_wait_for_a_key_keep_others_busy)
{
    machine_dirs m;
    watchtest::write_file(m.root / "a" / "ZEM" / "ASDB.PAC", watchtest::catalog_bytes({}));
    std::string out = pcsim(m.root / "machine.ini",
                            "run zemwatch /on\n"
                            "create C:\\OLD.DAT 0\n"
                            "stamp C:\\OLD.DAT 1ECE 901F\n"
                            "open C:\\OLD.DAT\n"
                            "exec C:\\OLD.DAT\n"
                            "time 10:00:00\n"
                            "pc 2\n"
                            "fcbopen C:OLD.DAT\n"
                            "keys x\n"
                            "open C:\\OLD.DAT\n",
                            1);
    size_t busy = 0;
    for (size_t at = out.find(": busy\n"); at != std::string::npos; at = out.find(": busy\n", at + 1))
        busy++;
    EXPECT_EQ(busy, 4u) << out;
    EXPECT_NE(out.find("open C:\\OLD.DAT -> error 2\nopen C:\\OLD.DAT -> handle"), std::string::npos) << out;
}

} // namespace
