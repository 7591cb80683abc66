/*
 * Drives the shared memory builtins through their handlers: opening a named segment with a byte
 * size, writing text into it and reading it back. The tests check that a segment keeps the size it
 * was first opened with. They also check that writes start at byte zero and are cut to that size,
 * and how reads turn stored bytes back into text. A two-thread test checks that a reader only ever
 * sees complete writes and that a segment opened on one thread is reachable by name from another.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "builtin_call.hpp"

using namespace tarvo;
using namespace tarvo::testing_support;

// The process runtime's segments are never removed, so each test uses names of its own.

TEST(SharedMemory, SegmentsKeepTheirLengthAndContent) {
    // Opening returns a record naming the segment and its size. The record or the bare name can be
    // passed to the other calls.
    Value h = call("buka_memori_bersama", {txt("uji-a"), num(8)}).value();
    EXPECT_EQ(shown(h), R"({"_tipe": "MemoriBersama", "nama": "uji-a", "ukuran": 8})");
    // A write answers with the number of bytes stored. Writing "abc" then overwrites only the
    // first three bytes of "hello", which leaves "abclo".
    EXPECT_EQ(shown(call("tulis_memori_bersama", {h, txt("hello")})), "5");
    EXPECT_EQ(shown(call("tulis_memori_bersama", {txt("uji-a"), txt("abc")})), "3");
    EXPECT_EQ(call("baca_memori_bersama", {h}).value().as_text(), "abclo");
    // Reopening an existing name with a larger size keeps the original 8 bytes, so the 10-byte
    // write stores only 8.
    Value again = call("buka_memori_bersama", {txt("uji-a"), num(100)}).value();
    EXPECT_EQ(shown(call("tulis_memori_bersama", {again, txt("0123456789")})), "8");
    EXPECT_EQ(call("baca_memori_bersama", {again}).value().as_text(), "01234567");
    // Reading an unknown name is an error at the span passed to call.
    EXPECT_EQ(error_of(call("baca_memori_bersama", {txt("uji-tidak-ada")}, Span{6, 1})),
              "Galat Runtime [baris 6, kolom 1]: Segmen memori bersama 'uji-tidak-ada' tidak ditemukan");
}

TEST(SharedMemory, ReadsDecodeLosslesslyWhereTheyCan) {
    call("buka_memori_bersama", {txt("uji-utf"), num(16)}).value();
    struct Case {
        std::string written;
        std::string read;
    };
    const Case cases[] = {
        {"a\xE2\x82", "a\xEF\xBF\xBD"},                       // a character cut in two: one U+FFFD
        {"\xFF\xC3\xA9", "\xEF\xBF\xBD\xC3\xA9"},             // a stray byte, then é
        {"\xED\xA0\x80z", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz"},  // a surrogate is three bad bytes
        {"\xF0\x9F\x94\xAE!", "\xF0\x9F\x94\xAE!"},
        {std::string("ab\0cd", 5), "ab"},                      // up to the first zero byte
    };
    for (const Case& c : cases) {
        // Each case is padded with zero bytes to fill all 16 bytes, so nothing from the previous
        // case survives after the written bytes.
        std::string padded = c.written + std::string(16 - c.written.size(), '\0');
        ASSERT_TRUE(call("tulis_memori_bersama", {txt("uji-utf"), txt(padded)}).is_ok());
        EXPECT_EQ(call("baca_memori_bersama", {txt("uji-utf")}).value().as_text(), c.read);
    }
}

TEST(SharedMemory, ThreadsShareSegmentsAndNeverSeeHalfAWrite) {
    call("buka_memori_bersama", {txt("uji-utas"), num(64)}).value();
    const std::string first(64, 'a'), second(64, 'b');
    // Set by the reader whenever a read is neither empty nor one of the two full 64-byte patterns.
    std::atomic<bool> torn{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            (void)call("tulis_memori_bersama", {txt("uji-utas"), txt(i % 2 ? first : second)});
    });
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i) {
            EvalResult r = call("baca_memori_bersama", {txt("uji-utas")});
            std::string_view s = r.value().as_text();
            // An empty read is allowed because the segment starts zero filled and reads stop at
            // the first zero byte, so a read before the first write gives empty text.
            if (!s.empty() && s != first && s != second) torn = true;
        }
    });
    writer.join();
    reader.join();
    EXPECT_FALSE(torn);
    // The last write uses i = 1999, which is odd, so the segment must end holding the 'a' pattern.
    EXPECT_EQ(call("baca_memori_bersama", {txt("uji-utas")}).value().as_text(), first);

    // A write made on another thread is read back here by the segment's name.
    std::thread([] { (void)call("tulis_memori_bersama", {txt("uji-utas"), txt("dari utas lain")}); }).join();
    EXPECT_EQ(call("baca_memori_bersama", {txt("uji-utas")}).value().as_text().substr(0, 14), "dari utas lain");
}

TEST(SharedMemory, AnUnallocatableSizeIsAnError) {
    // The size 1e30 appears in the message clamped to 18446744073709551615. The failed open leaves
    // no segment under that name, so a later read fails.
    EvalResult r = call("buka_memori_bersama", {txt("uji-raksasa"), num(1e30)});
    EXPECT_EQ(error_of(r), "Galat Runtime [baris 3, kolom 5]: Tidak dapat menyediakan 18446744073709551615 byte "
                           "untuk segmen memori bersama 'uji-raksasa'");
    EXPECT_TRUE(call("baca_memori_bersama", {txt("uji-raksasa")}).is_err());
}
