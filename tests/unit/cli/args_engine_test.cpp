// The argument engine on a small table of its own: value types and default
// texts, the option forms, usage errors and the help layout.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/args/command.hpp"
#include "cli/args/parser.hpp"
#include "cli/args/render.hpp"
#include "cli/args/values.hpp"

using namespace tarvo;
using namespace tarvo::args;

namespace {

// One word that must be accepted: the type it is read as, the word itself, and the value expected
// back. Every unsigned type stores a uint64_t, every signed type an int64_t, both float types a
// double, and Path and Text a std::string.
struct ValueCase {
    ValueType type;
    std::string word;
    std::variant<std::string, bool, uint64_t, int64_t, double> expected;
};

// One word that must be refused, with the exact error text that parse_value has to return for it.
struct BadValueCase {
    ValueType type;
    std::string word;
    std::string reason;
};

}  // namespace

// Covers the edges of each width. Leading plus signs and zeros are accepted, the extreme values of
// U64, I64, I32, U16 and I8 read back exactly, an empty Text word is valid, and non-ASCII text
// passes through unchanged.
TEST(ArgsValues, ReadsEachType) {
    // The I64 and I32 minimums are written as the maximum minus one because a literal such as
    // 9223372036854775808 does not fit before the minus sign is applied. Each narrow type is
    // compared through the wide alternative of its kind: U16 as uint64_t, I8 and I32 as int64_t,
    // and F32 as a double widened from float.
    const std::vector<ValueCase> cases = {
        {ValueType::U64, "7", uint64_t{7}},
        {ValueType::U64, "+7", uint64_t{7}},
        {ValueType::U64, "007", uint64_t{7}},
        {ValueType::U64, "18446744073709551615", uint64_t{18446744073709551615ull}},
        {ValueType::U16, "0", uint64_t{0}},
        {ValueType::U16, "65535", uint64_t{65535}},
        {ValueType::I64, "-9223372036854775808", int64_t{-9223372036854775807LL - 1}},
        {ValueType::I64, "+300", int64_t{300}},
        {ValueType::I32, "-2147483648", int64_t{-2147483647 - 1}},
        {ValueType::I8, "-128", int64_t{-128}},
        {ValueType::I8, "127", int64_t{127}},
        {ValueType::F64, "-6.2088", -6.2088},
        {ValueType::F64, "+1e3", 1000.0},
        {ValueType::F32, "0.7", static_cast<double>(0.7f)},
        {ValueType::Path, "dir/a b.trv", std::string("dir/a b.trv")},
        {ValueType::Text, "", std::string()},
        {ValueType::Text, "héllo", std::string("héllo")},
    };
    for (const auto& c : cases) {
        // Labels any failure with the word being read, since the loop alone would not say which
        // row failed.
        SCOPED_TRACE(c.word);
        auto v = parse_value(c.type, c.word);
        // The ASSERT ends the test before value() is read from an error result, and the streamed
        // error() shows why the word was refused.
        ASSERT_TRUE(v.is_ok()) << v.error();
        // Both the value and the recorded type are checked. A U16 word must report U16 even though
        // its number is held in the same uint64_t alternative as U64.
        EXPECT_EQ(v.value().value, c.expected);
        EXPECT_EQ(v.value().type, c.type);
    }
}

TEST(ArgsValues, RefusesWhatIsNotOfTheType) {
    // The order of checks shows in these texts. For U16, "-1" is read as an integer and then fails
    // the range check, while "99999999999999999999" fails first as too large. So a word must fit a
    // wide integer before the narrow range is applied. U64 has no range step, so "-1" is refused
    // as an invalid digit.
    const std::vector<BadValueCase> cases = {
        {ValueType::U64, "-1", "invalid digit found in string"},
        {ValueType::U64, "18446744073709551616", "number too large to fit in target type"},
        {ValueType::U64, "", "cannot parse integer from empty string"},
        {ValueType::U64, "+", "invalid digit found in string"},
        {ValueType::U64, "1_000", "invalid digit found in string"},
        {ValueType::U64, " 7", "invalid digit found in string"},
        {ValueType::U16, "65536", "65536 is not in 0..=65535"},
        {ValueType::U16, "-1", "-1 is not in 0..=65535"},
        {ValueType::U16, "abc", "invalid digit found in string"},
        {ValueType::U16, "99999999999999999999", "number too large to fit in target type"},
        {ValueType::I8, "128", "128 is not in -128..=127"},
        {ValueType::I64, "-9223372036854775809", "number too small to fit in target type"},
        {ValueType::F64, "1.5x", "invalid float literal"},
        {ValueType::F32, "", "invalid float literal"},
        {ValueType::Path, "", "a non-empty value is required"},
        {ValueType::Text, "\xff", "invalid UTF-8"},
        {ValueType::Text, "\xed\xa0\x80", "invalid UTF-8"},  // a surrogate
        {ValueType::Text, "\xc0\xaf", "invalid UTF-8"},      // an overlong '/'
    };
    // Every message is compared in full, so any change of wording in parse_value shows up here.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        auto v = parse_value(c.type, c.word);
        // is_err is asserted before error() is read, so a word that was wrongly accepted stops the
        // test at that row.
        ASSERT_TRUE(v.is_err());
        EXPECT_EQ(v.error(), c.reason);
    }
}

// The default texts appear exactly as written in the option table: integers in plain decimal, and
// floats without trailing zeros or an exponent, e.g. default_float(1200) gives "1200", not
// "1.2e3".
TEST(ArgsValues, NumericDefaultTexts) {
    // A typed default paired with the text that option_default_text must produce for it.
    struct DefaultCase {
        ValueType type;
        DefaultValue value;
        std::string text;
    };
    const std::vector<DefaultCase> cases = {
        {ValueType::U16, default_unsigned(8080), "8080"},
        {ValueType::U16, default_unsigned(0), "0"},
        {ValueType::U64, default_unsigned(3600), "3600"},
        {ValueType::I64, default_signed(300), "300"},
        {ValueType::I32, default_signed(100000), "100000"},
        {ValueType::I8, default_signed(95), "95"},
        {ValueType::F64, default_float(0.2), "0.2"},
        {ValueType::F64, default_float(0.007), "0.007"},
        {ValueType::F64, default_float(-6.2088), "-6.2088"},
        {ValueType::F64, default_float(106.8456), "106.8456"},
        {ValueType::F64, default_float(1200), "1200"},
        {ValueType::F64, default_float(38.5), "38.5"},
        {ValueType::F32, default_float(0.7), "0.7"},  // not the widened 0.699999988079071
        {ValueType::F32, default_float(1), "1"},
        {ValueType::F32, default_float(100), "100"},
        {ValueType::Text, default_text("0.0.0.0"), "0.0.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The value type is passed along with the default, because an F32 default has to be
        // printed at float precision and not at the width of the stored double.
        std::string text = option_default_text(c.type, c.value);
        EXPECT_EQ(text, c.text);
        // Each default text reads back as a value of its own type.
        EXPECT_TRUE(parse_value(c.type, text).is_ok());
    }
}

namespace {

// Covers each argument shape once: a required Path positional, an optional Text positional, two
// options with defaults (I32 and F64), two flags whose short letters can be bundled, and a
// long-only option. The rows read as id, kind, short letter (0 for none), value name, required,
// default, value type. The long form of nama_lengkap is spelled --nama-lengkap, with the
// underscore turned into a hyphen.
constexpr ArgSpec kFixtureArgs[] = {
    {"masukan", ArgKind::Positional, 0, "MASUKAN", true, {}, ValueType::Path},
    {"kedua", ArgKind::Positional, 0, "KEDUA", false, {}, ValueType::Text},
    {"level", ArgKind::Option, 'l', "LEVEL", false, default_signed(-3), ValueType::I32},
    {"rasio", ArgKind::Option, 'r', "RASIO", false, default_float(0.5), ValueType::F64},
    {"verbose", ArgKind::Option, 'v', "VERBOSE", false, {}, ValueType::Flag},
    {"diam", ArgKind::Option, 'q', "DIAM", false, {}, ValueType::Flag},
    {"nama_lengkap", ArgKind::Option, 0, "NAMA", false, {}, ValueType::Text},
};
// olah takes the fixture arguments. mentah has an empty about text, no arguments, no nested table
// and a final true, and RawWordsAreKeptUnparsed shows that it then keeps every following word
// unparsed.
constexpr CommandSpec kLeafCommands[] = {
    {"olah", "Mengolah masukan", kFixtureArgs},
    {"mentah", "", {}, nullptr, true},
};
// The leading true makes a nested command required, which is why `prog alat` on its own ends in
// help with status 2.
constexpr NestedSpec kLeafNested{true, kLeafCommands};
// The family has no arguments of its own, only the required nested table of leaves.
constexpr CommandSpec kFamily{"alat", "Keluarga perintah uji", {}, &kLeafNested};

// Builds a fresh top-level command on each call. The version enables -V, and help_subcommand
// enables the `help alat olah` form used in HelpScreens and UsageErrorTexts.
Command fixture() {
    Command top{"prog"};
    top.about = "Program uji";
    top.version = "1.2.3";
    top.help_subcommand = true;
    top.add_subcommand(build_command(kFamily));
    return top;
}

// parse_command_line is given the whole argv, program name included, so the name is put in front,
// e.g. {"alat", "olah"} becomes {"prog", "alat", "olah"}.
Result<Matches, Exit> run(std::vector<std::string> words) {
    words.insert(words.begin(), "prog");
    return parse_command_line(fixture(), words);
}

// The matches of `alat olah ...`.
Matches leaf(std::vector<std::string> words) {
    words.insert(words.begin(), {"alat", "olah"});
    auto r = run(words);
    // EXPECT is used here instead of ASSERT, because gtest ASSERT macros only work in functions
    // returning void. On an error an empty Matches is returned, so the caller's lookups fail
    // visibly.
    EXPECT_TRUE(r.is_ok()) << (r.is_err() ? r.error().text : "");
    if (r.is_err()) return Matches{};
    Matches top = r.release_value();
    // Each take_subcommand moves the nested result out of its parent, walking from top to family
    // to olah. The second member of what it returns holds the matches.
    auto family = top.take_subcommand();
    auto olah = family->second.take_subcommand();
    return std::move(olah->second);
}

}  // namespace

TEST(ArgsParser, OptionForms) {
    // One line with each attached form: a bundled short flag cluster, a short option with its
    // value glued on, --long=value with a negative value, and the hyphenated long spelling of an
    // underscored id. The value of that last option is one word even though it contains a space.
    Matches m = leaf({"in.txt", "-vq", "-l5", "--rasio=-0.25", "--nama-lengkap", "Budi Santoso"});
    EXPECT_EQ(m.get_string("masukan"), "in.txt");
    EXPECT_EQ(m.get_flag("verbose"), true);
    EXPECT_EQ(m.get_flag("diam"), true);
    EXPECT_EQ(m.get_signed("level"), 5);
    EXPECT_EQ(m.get_float("rasio"), -0.25);
    EXPECT_EQ(m.get_string("nama_lengkap"), "Budi Santoso");
    // An optional positional that was not given and has no default yields nothing from get.
    EXPECT_FALSE(m.get("kedua"));

    // The values stand as separate words here. "-7" is taken as the value of -l, and "--" ends
    // option reading, so "-kedua" becomes the second positional.
    Matches spaced = leaf({"-l", "-7", "--rasio", "2", "in.txt", "--", "-kedua"});
    EXPECT_EQ(spaced.get_signed("level"), -7);  // a negative number is a value, not an option
    EXPECT_EQ(spaced.get_float("rasio"), 2.0);
    EXPECT_EQ(spaced.get_string("kedua"), "-kedua");
    // given is true only for a value that came from the command line. In the defaults case below,
    // a value filled in from a default reads back but is not given.
    EXPECT_EQ(spaced.given("level"), true);

    Matches equals = leaf({"-l=9", "in.txt"});
    EXPECT_EQ(equals.get_signed("level"), 9);

    Matches defaults = leaf({"in.txt"});
    EXPECT_EQ(defaults.get_signed("level"), -3);
    EXPECT_EQ(defaults.get_float("rasio"), 0.5);
    EXPECT_EQ(defaults.get_flag("verbose"), false);
    EXPECT_FALSE(defaults.given("level"));
    // An option with no default that is not given has no value at all, while an absent flag reads
    // as false.
    EXPECT_FALSE(defaults.get("nama_lengkap"));
}

TEST(ArgsParser, RawWordsAreKeptUnparsed) {
    // Even --help after mentah is not acted on. Everything after the command name is stored in
    // order as raw_words.
    auto r = run({"alat", "mentah", "--help", "-x", "kata"});
    ASSERT_TRUE(r.is_ok());
    Matches top = r.release_value();
    // subcommand_matches borrows the nested result without moving it out, unlike take_subcommand
    // in leaf.
    const Matches* family = top.subcommand_matches();
    ASSERT_TRUE(family && family->subcommand_matches());
    EXPECT_EQ(*family->subcommand_name(), "mentah");
    EXPECT_EQ(family->subcommand_matches()->raw_words, (std::vector<std::string>{"--help", "-x", "kata"}));
}

TEST(ArgsParser, UsageErrorTexts) {
    struct ErrorCase {
        std::vector<std::string> words;
        std::string text;
    };
    // The shared tail of every error raised inside `alat olah`. Errors at the family level end
    // with the family's own usage line instead, as the last three cases show.
    const std::string usage = "\nUsage: prog alat olah [OPTIONS] <MASUKAN> [KEDUA]\n\nFor more information, try '--help'.\n";
    // Notable rows: "-x" is close to no known name, so the tip explains how to pass it as a value.
    // In "-vé" the v is taken as a flag and only the unknown character is named. A flag refuses an
    // attached value and is named by its long form. "-l -v" counts as a missing value, because a
    // word that is a known option is not taken as the value. "-vv" repeats a flag, which is
    // refused.
    const std::vector<ErrorCase> cases = {
        {{"alat", "olah"}, "error: the following required arguments were not provided:\n  <MASUKAN>\n" + usage},
        {{"alat", "olah", "a", "--levl", "1"},
         "error: unexpected argument '--levl' found\n\n  tip: a similar argument exists: '--level'\n" + usage},
        {{"alat", "olah", "-x"},
         "error: unexpected argument '-x' found\n\n  tip: to pass '-x' as a value, use '-- -x'\n" + usage},
        // A character that is no short form is named whole, never cut mid-sequence.
        {{"alat", "olah", "a", "b", "-vé"}, "error: unexpected argument '-é' found\n" + usage},
        {{"alat", "olah", "a", "b", "-\xC3"}, "error: unexpected argument '-\xEF\xBF\xBD' found\n" + usage},
        {{"alat", "olah", "a", "-v=1"},
         "error: unexpected value '1' for '--verbose' found; no more were expected\n" + usage},
        {{"alat", "olah", "a", "-l"}, "error: a value is required for '--level <LEVEL>' but none was supplied\n" + usage},
        {{"alat", "olah", "a", "-l", "-v"},
         "error: a value is required for '--level <LEVEL>' but none was supplied\n" + usage},
        {{"alat", "olah", "a", "-l", "3000000000"},
         "error: invalid value '3000000000' for '--level <LEVEL>': 3000000000 is not in -2147483648..=2147483647\n" +
             usage},
        {{"alat", "olah", "a", "-vv"}, "error: the argument '--verbose' cannot be used multiple times\n" + usage},
        {{"alat", "olah", "a", "b", "c"}, "error: unexpected argument 'c' found\n" + usage},
        {{"alat", "olha"},
         "error: unrecognized subcommand 'olha'\n\n  tip: a similar subcommand exists: 'olah'\n\n"
         "Usage: prog alat <COMMAND>\n\nFor more information, try '--help'.\n"},
        {{"alat", "--zzz"},
         "error: unexpected argument '--zzz' found\n\nUsage: prog alat <COMMAND>\n\nFor more information, try "
         "'--help'.\n"},
        {{"help", "alat", "x"},
         "error: unrecognized subcommand 'x'\n\nUsage: prog alat <COMMAND>\n\nFor more information, try '--help'.\n"},
    };
    for (const auto& c : cases) {
        auto r = run(c.words);
        ASSERT_TRUE(r.is_err());
        // Usage errors carry status 2. Help and version use the same error channel with status 0,
        // as HelpScreens shows.
        EXPECT_EQ(r.error().status, 2);
        EXPECT_EQ(r.error().text, c.text);
    }
}

// A suggestion is a candidate within a third of its length in edits (at least
// one), a swap of neighbours counting as one edit.
TEST(ArgsParser, SuggestsTheNearestCandidate) {
    // Worked limits with the third-of-length rule: "lveel" is one swap from level, and 5/3 rounds
    // down to 1, so it is allowed. "nama_lngkp" is two edits from nama_lengkap, within 12/3 = 4.
    // "nama_l" is six edits, so it gets no suggestion. "mentahhhh" is three edits from mentah,
    // above its limit of 2. "" is four edits from olah, above 1.
    const std::vector<std::string> names = {"olah", "mentah", "level", "nama_lengkap"};
    struct SuggestionCase {
        std::string word;
        std::optional<std::string> suggestion;
    };
    const std::vector<SuggestionCase> cases = {
        {"olha", "olah"},           {"levl", "level"},        {"lveel", "level"},
        {"nama_lngkp", "nama_lengkap"}, {"nama_l", std::nullopt}, {"mentahhhh", std::nullopt},
        {"zzz", std::nullopt},      {"", std::nullopt},
    };
    // closest_match returns std::nullopt when no candidate is within its limit, and the
    // candidate's name otherwise.
    for (const auto& c : cases) EXPECT_EQ(closest_match(c.word, names), c.suggestion) << c.word;
}

// A word far longer than every candidate is no typo of any; it is turned
// away at once rather than measured against each (which took seconds).
TEST(ArgsParser, NoSuggestionForAVeryLongWord) {
    std::string word;
    while (word.size() < 100'000) word += "olah";
    EXPECT_EQ(closest_match(word, {"olah", "mentah"}), std::nullopt);
    // Through the parser the long word is an unknown subcommand of alat. The line must still fail,
    // only without a tip line.
    auto r = run({"alat", word});
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().text.find("tip:"), std::string::npos);
}

TEST(ArgsParser, HelpScreens) {
    // Descriptions start two columns after the widest form. "      --nama-lengkap <NAMA>" is 27
    // characters, so "[default: -3]" and "Print help" begin at column 29. Options appear in table
    // order with -h, --help added last, and flags and options without a default have nothing after
    // the form.
    const std::string leaf_help =
        "Mengolah masukan\n"
        "\n"
        "Usage: prog alat olah [OPTIONS] <MASUKAN> [KEDUA]\n"
        "\n"
        "Arguments:\n"
        "  <MASUKAN>\n"
        "  [KEDUA]\n"
        "\n"
        "Options:\n"
        "  -l, --level <LEVEL>        [default: -3]\n"
        "  -r, --rasio <RASIO>        [default: 0.5]\n"
        "  -v, --verbose\n"
        "  -q, --diam\n"
        "      --nama-lengkap <NAMA>\n"
        "  -h, --help                 Print help\n";
    // Three roads to the same screen: --help, -h after a positional (which must not stop -h from
    // being honoured), and the help subcommand naming the path.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"alat", "olah", "--help"}, {"alat", "olah", "x", "-h"}, {"help", "alat", "olah"}}) {
        auto r = run(words);
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(r.error().status, 0);
        EXPECT_EQ(r.error().text, leaf_help);
    }

    // A command whose nested command is required prints its help as an error
    // when given alone.
    const std::string family_help =
        "Keluarga perintah uji\n"
        "\n"
        "Usage: prog alat <COMMAND>\n"
        "\n"
        "Commands:\n"
        "  olah    Mengolah masukan\n"
        "  mentah\n"
        "\n"
        "Options:\n"
        "  -h, --help  Print help\n";
    // alat without a nested command gives the family help with status 2, not 0.
    auto alone = run({"alat"});
    ASSERT_TRUE(alone.is_err());
    EXPECT_EQ(alone.error().status, 2);
    EXPECT_EQ(alone.error().text, family_help);

    // -V on the top-level command prints the program name and version.
    auto version = run({"-V"});
    ASSERT_TRUE(version.is_err());
    EXPECT_EQ(version.error().text, "prog 1.2.3\n");
    // Only the top-level command has a version flag.
    auto nested_version = run({"alat", "olah", "a", "-V"});
    ASSERT_TRUE(nested_version.is_err());
    // Under olah, -V is an unknown argument, so the line ends as a usage error with status 2.
    EXPECT_EQ(nested_version.error().status, 2);
}
