#include "opener/simplify_verbatim.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel::opener {
namespace {

// Makes a path printable for a failure message. Each code unit from 0x80 up becomes one '#', so an
// emoji stored as a surrogate pair shows as "##".
std::string narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text)
    out += c < 0x80 ? static_cast<char>(c) : '#';
  return out;
}

TEST(SimplifyVerbatim, Table) {
  const std::u16string long_name(255, u'a');
  // "C:\" plus this name is 3 + 256 = 259 code units, which is within the 260 allowed for a path,
  // so only the 255 limit on a single name can keep the prefix on.
  const std::u16string too_long_name(256, u'a');
  // "C:\" + 257 = 260 code units; one more is too long.
  const std::u16string fits =
      u"C:\\" + std::u16string(200, u'b') + u"\\" + std::u16string(56, u'c');
  // 261 code units in names of 200 and 57, so here only the total length can keep the prefix on.
  const std::u16string overflows = fits + u"c";
  ASSERT_EQ(fits.size(), 260u);

  struct Case {
    std::u16string input;
    std::u16string expected;
  };
  // The case with an embedded null passes its length, 9, because a conversion from a bare pointer
  // would stop at the null and test just "a".
  const Case cases[] = {
      // Shortened.
      {u"\\\\?\\C:\\", u"C:\\"},
      {u"\\\\?\\C:\\Users\\ann\\report.docx", u"C:\\Users\\ann\\report.docx"},
      {u"\\\\?\\d:\\a b\\c.d\\e", u"d:\\a b\\c.d\\e"},
      {u"\\\\?\\C:\\" + long_name, u"C:\\" + long_name},
      {u"\\\\?\\" + fits, fits},
      {u"\\\\?\\C:\\CONSOLE\\COM0\\COM10\\LPT\\NULL.txt\\AUXX",
       u"C:\\CONSOLE\\COM0\\COM10\\LPT\\NULL.txt\\AUXX"},
      {u"\\\\?\\C:\\\u00e9t\u00e9\\\U0001F600", u"C:\\\u00e9t\u00e9\\\U0001F600"},
      // Not the verbatim drive form.
      {u"C:\\plain", u"C:\\plain"},
      {u"\\\\?\\UNC\\server\\share\\x", u"\\\\?\\UNC\\server\\share\\x"},
      {u"\\\\?\\Volume{1234}\\x", u"\\\\?\\Volume{1234}\\x"},
      {u"\\\\.\\C:\\x", u"\\\\.\\C:\\x"},
      {u"\\\\?\\1:\\x", u"\\\\?\\1:\\x"},
      {u"\\\\?\\C:", u"\\\\?\\C:"},  // no root: "C:" alone is the drive's current folder
      {u"\\\\?\\C:relative", u"\\\\?\\C:relative"},
      {u"/unix/path", u"/unix/path"},
      {u"", u""},
      // Names the plain form would read differently.
      {u"\\\\?\\C:\\a\\.\\b", u"\\\\?\\C:\\a\\.\\b"},
      {u"\\\\?\\C:\\a\\..\\b", u"\\\\?\\C:\\a\\..\\b"},
      {u"\\\\?\\C:\\a\\\\b", u"\\\\?\\C:\\a\\\\b"},
      {u"\\\\?\\C:\\a\\", u"\\\\?\\C:\\a\\"},
      {u"\\\\?\\C:\\trailing \\x", u"\\\\?\\C:\\trailing \\x"},
      {u"\\\\?\\C:\\trailing.", u"\\\\?\\C:\\trailing."},
      {u"\\\\?\\C:\\a/b", u"\\\\?\\C:\\a/b"},
      {u"\\\\?\\C:\\a<b", u"\\\\?\\C:\\a<b"},
      {u"\\\\?\\C:\\a>b", u"\\\\?\\C:\\a>b"},
      {u"\\\\?\\C:\\a:b", u"\\\\?\\C:\\a:b"},
      {u"\\\\?\\C:\\a\"b", u"\\\\?\\C:\\a\"b"},
      {u"\\\\?\\C:\\a|b", u"\\\\?\\C:\\a|b"},
      {u"\\\\?\\C:\\a?b", u"\\\\?\\C:\\a?b"},
      {u"\\\\?\\C:\\a*b", u"\\\\?\\C:\\a*b"},
      {u"\\\\?\\C:\\a\tb", u"\\\\?\\C:\\a\tb"},
      {std::u16string(u"\\\\?\\C:\\a\0b", 9), std::u16string(u"\\\\?\\C:\\a\0b", 9)},
      {u"\\\\?\\C:\\a\x1f", u"\\\\?\\C:\\a\x1f"},
      // Reserved device names, any case, with or without extension.
      {u"\\\\?\\C:\\con", u"\\\\?\\C:\\con"},
      {u"\\\\?\\C:\\dir\\NUL", u"\\\\?\\C:\\dir\\NUL"},
      {u"\\\\?\\C:\\Aux.txt", u"\\\\?\\C:\\Aux.txt"},
      {u"\\\\?\\C:\\prn.tar.gz", u"\\\\?\\C:\\prn.tar.gz"},
      {u"\\\\?\\C:\\com1", u"\\\\?\\C:\\com1"},
      {u"\\\\?\\C:\\COM9.log", u"\\\\?\\C:\\COM9.log"},
      {u"\\\\?\\C:\\lpt5\\x", u"\\\\?\\C:\\lpt5\\x"},
      {u"\\\\?\\C:\\LPT1 .txt", u"\\\\?\\C:\\LPT1 .txt"},
      // Lengths.
      {u"\\\\?\\C:\\" + too_long_name, u"\\\\?\\C:\\" + too_long_name},
      {u"\\\\?\\" + overflows, u"\\\\?\\" + overflows},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(simplify_verbatim(c.input), c.expected) << narrow(c.input);
  }
}

TEST(SimplifyVerbatim, LengthsCountUtf16CodeUnits) {
  // U+1F600 is two code units: 127 of them plus one "a" make a 255-unit name, one more is 257.
  std::u16string name;
  for (int i = 0; i < 127; ++i)
    name += u"\U0001F600";
  EXPECT_EQ(simplify_verbatim(u"\\\\?\\C:\\" + name + u"a"), u"C:\\" + name + u"a");
  // 128 emoji are 256 code units but only 128 code points, so a limit counted in characters would
  // let this name through.
  const std::u16string too_long = u"\\\\?\\C:\\" + name + u"\U0001F600";
  EXPECT_EQ(simplify_verbatim(too_long), too_long);
}

}  // namespace
}  // namespace tavrel::opener
