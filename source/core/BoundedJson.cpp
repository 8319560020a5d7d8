/*
 * Parses a text as strict JSON in one forward pass over its UTF-8 bytes, within limits on size,
 * depth, element count, string length and digit runs. parse checks the byte count first, then
 * hands the raw bytes to a Reader. readDocument opens the root container and loops in
 * readUntilRootCloses. Each open object or array sits on the explicit open stack, and a container
 * joins its parent through add only when it closes. The expect state decides whether a closer, a
 * comma or a new element may come next, and any failure makes the whole result a void var with
 * nothing partial kept.
 */
#include "BoundedJson.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace YAV
{

namespace
{
bool isJsonSpace (char c)
{
    // Only the four JSON whitespace characters are skipped: a vertical tab or form feed between
    // tokens makes the text fail.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

int hexValue (char c)
{
    if (isDigit (c))
        return c - '0';

    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;

    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;

    // A result of -1 marks a character that is not hex, which readHexQuad refuses.
    return -1;
}

// Encodes a code point as one to four UTF-8 bytes. For example, 0xE9 gives 0xC3 0xA9, since 0xE9
// >> 6 is 3 and 0xE9 & 0x3f is 0x29. Its only caller passes no zero and no lone surrogate.
void appendUtf8 (std::string& out, std::uint32_t code)
{
    if (code < 0x80)
    {
        out += (char)code;
    }
    else if (code < 0x800)
    {
        out += (char)(0xc0 | (code >> 6));
        out += (char)(0x80 | (code & 0x3f));
    }
    else if (code < 0x10000)
    {
        out += (char)(0xe0 | (code >> 12));
        out += (char)(0x80 | ((code >> 6) & 0x3f));
        out += (char)(0x80 | (code & 0x3f));
    }
    else
    {
        out += (char)(0xf0 | (code >> 18));
        out += (char)(0x80 | ((code >> 12) & 0x3f));
        out += (char)(0x80 | ((code >> 6) & 0x3f));
        out += (char)(0x80 | (code & 0x3f));
    }
}

/** One pass over the UTF-8 bytes of the text with an explicit stack of open
    containers, so that no input can reach deeper than the nesting limit. */
class Reader
{
public:
    Reader (const char* start, size_t numBytes, std::initializer_list<juce::Identifier> membersToKeep)
        : input (start)
        , end (start + numBytes)
        , keptMembers (membersToKeep)
    {
    }

    juce::var readDocument()
    {
        skipSpace();

        // A scalar or anything else as the root is refused. Text after the root's closer is never
        // read.
        if (peek() != '{' && peek() != '[')
            return {};

        juce::var root;

        if (!openContainer() || !readUntilRootCloses (root))
            return {};

        return root;
    }

private:
    // One container still open; pendingName points into keptMembers, which stays put for the
    // Reader's lifetime.
    struct Open
    {
        juce::var container;
        bool isObject = false;

        // The kept name the next value is stored under; none drops it.
        const juce::Identifier* pendingName = nullptr;
    };

    // firstOrClose holds right after an opener, next after a comma and commaOrClose after a value.
    // A closer is refused in next, so a trailing comma as in [1,] fails.
    enum class Expect
    {
        firstOrClose,
        next,
        commaOrClose
    };

    // At the end of input this yields 0, which matches no token, so every expectation fails there
    // instead of reading past end.
    char peek() const { return input < end ? *input : 0; }

    void skipSpace()
    {
        while (input < end && isJsonSpace (*input))
            ++input;
    }

    // Every container, scalar and member name counts one: {"a":[1,2]} counts 5.
    bool countElement() { return ++elements <= BoundedJson::maxElements; }

    // At the '{' or '['; the container joins its parent once it is closed.
    bool openContainer()
    {
        // Depth is checked before the push, with the root at depth 1, so at most 8 containers are
        // open at once.
        if ((int)open.size() >= BoundedJson::maxNestingDepth || !countElement())
            return false;

        const auto isObject = *input++ == '{';
        open.push_back (
            { isObject ? juce::var (new juce::DynamicObject()) : juce::var (juce::Array<juce::var>()),
              isObject, nullptr });
        expect = Expect::firstOrClose;
        return true;
    }

    bool readUntilRootCloses (juce::var& root)
    {
        for (;;)
        {
            skipSpace();
            auto& top = open.back();
            const auto closer = top.isObject ? '}' : ']';

            // A closer is taken only in an empty container or right after a value. Closing the
            // root returns at once.
            if (expect != Expect::next && peek() == closer)
            {
                ++input;
                auto finished = std::move (open.back());
                open.pop_back();

                if (open.empty())
                {
                    root = finished.container;
                    return true;
                }

                // The parent's pendingName, set before this child opened, decides whether and
                // where the child is stored.
                add (finished.container);
                continue;
            }

            if (expect == Expect::commaOrClose)
            {
                if (peek() != ',')
                    return false;

                ++input;
                expect = Expect::next;
                continue;
            }

            // For an object member, the name and colon come first; its value is then read like an
            // array element.
            if (top.isObject && !readMemberName (top.pendingName))
                return false;

            if (!readElement())
                return false;
        }
    }

    bool readMemberName (const juce::Identifier*& kept)
    {
        juce::String name;

        // An empty member name refuses the whole text.
        if (peek() != '"' || !countElement() || !readString (name) || name.isEmpty())
            return false;

        // A name not in the list leaves the pointer null: its value is still parsed and counted,
        // then dropped by add.
        kept = findKeptMember (name);

        skipSpace();

        if (peek() != ':')
            return false;

        ++input;
        skipSpace();
        return true;
    }

    bool readElement()
    {
        const auto c = peek();

        if (c == '{' || c == '[')
            return openContainer();

        if (!countElement())
            return false;

        juce::var value;

        if (!readScalar (value))
            return false;

        add (value);
        return true;
    }

    const juce::Identifier* findKeptMember (const juce::String& name) const
    {
        // The name is compared as a string, so no Identifier is created from the text's names.
        for (const auto& member : keptMembers)
            if (member == juce::StringRef (name))
                return &member;

        return nullptr;
    }

    void add (const juce::var& value)
    {
        auto& top = open.back();

        if (top.isObject)
        {
            // A repeated kept name overwrites the earlier one, so the last value wins.
            if (top.pendingName != nullptr)
                top.container.getDynamicObject()->setProperty (*top.pendingName, value);
        }
        else
            top.container.getArray()->add (value);

        expect = Expect::commaOrClose;
    }

    bool readScalar (juce::var& value)
    {
        const auto c = peek();

        if (c == '"')
        {
            juce::String text;

            if (!readString (text))
                return false;

            value = text;
            return true;
        }

        if (c == '-' || isDigit (c))
            return readNumber (value);

        if (readWord ("true"))
            value = true;
        else if (readWord ("false"))
            value = false;
        else if (!readWord ("null"))
            return false;

        return true;
    }

    bool readWord (const char* word)
    {
        const auto length = std::char_traits<char>::length (word);

        // The remaining length is checked before comparing, so a word cut off at the end fails
        // without reading past end.
        if ((size_t)(end - input) < length || std::char_traits<char>::compare (input, word, length) != 0)
            return false;

        input += length;
        return true;
    }

    // At the opening quote.
    bool readString (juce::String& text)
    {
        ++input;
        std::string bytes;

        for (;;)
        {
            if (input >= end)
                return false;

            const auto c = *input++;

            if (c == '"')
                break;

            // Raw control bytes below 0x20 must be escaped; bytes of 0x80 and above pass through
            // as UTF-8.
            if ((unsigned char)c < 0x20)
                return false;

            if (c != '\\')
                bytes += c;
            else if (!readEscape (bytes))
                return false;

            // Checked after each character or escape, so the buffer holds at most four bytes past
            // the limit before refusal.
            if (bytes.size() > (size_t)BoundedJson::maxStringBytes)
                return false;
        }

        text = juce::String::fromUTF8 (bytes.data(), (int)bytes.size());
        return true;
    }

    // After the backslash.
    bool readEscape (std::string& bytes)
    {
        if (input >= end)
            return false;

        switch (*input++)
        {
            case '"':
                bytes += '"';
                return true;
            case '\\':
                bytes += '\\';
                return true;
            case '/':
                bytes += '/';
                return true;
            case 'b':
                bytes += '\b';
                return true;
            case 'f':
                bytes += '\f';
                return true;
            case 'n':
                bytes += '\n';
                return true;
            case 'r':
                bytes += '\r';
                return true;
            case 't':
                bytes += '\t';
                return true;
            case 'u':
                return readUnicodeEscape (bytes);
            default:
                return false;
        }
    }

    bool readHexQuad (std::uint32_t& code)
    {
        if (end - input < 4)
            return false;

        code = 0;

        for (int i = 0; i < 4; ++i)
        {
            const auto digit = hexValue (*input++);

            if (digit < 0)
                return false;

            code = (code << 4) | (std::uint32_t)digit;
        }

        return true;
    }

    // A text cannot hold a zero character, and a surrogate stands only as
    // the first half of a pair.
    bool readUnicodeEscape (std::string& bytes)
    {
        std::uint32_t code = 0;

        // A zero code, or a low surrogate on its own, is refused.
        if (!readHexQuad (code) || code == 0 || (code >= 0xdc00 && code <= 0xdfff))
            return false;

        if (code >= 0xd800 && code <= 0xdbff)
        {
            std::uint32_t low = 0;

            if (!readWord ("\\u") || !readHexQuad (low) || low < 0xdc00 || low > 0xdfff)
                return false;

            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
        }

        appendUtf8 (bytes, code);
        return true;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)? within the digit limits;
    // integers are added up in 64 bits, everything else is converted without
    // regard to the process's locale.
    bool readNumber (juce::var& value)
    {
        const auto* start = input;
        const auto negative = peek() == '-';

        if (negative)
            ++input;

        const auto* digits = input;

        // A leading zero is refused: "0" passes, "012" fails. A 16-digit run fails inside
        // skipDigits.
        if (!skipDigits (BoundedJson::maxDigitRun) || (*digits == '0' && input - digits > 1))
            return false;

        const auto* integerEnd = input;
        auto isInteger = true;

        if (peek() == '.')
        {
            ++input;
            isInteger = false;

            if (!skipDigits (BoundedJson::maxDigitRun))
                return false;
        }

        if (peek() == 'e' || peek() == 'E')
        {
            ++input;
            isInteger = false;

            if (peek() == '+' || peek() == '-')
                ++input;

            if (!skipDigits (BoundedJson::maxExponentDigits))
                return false;
        }

        if (isInteger)
        {
            // Only the integer part's digits are summed; the sign, which digits excludes, is
            // applied in integerValue.
            value = integerValue (digits, integerEnd, negative);
            return true;
        }

        double number = 0.0;
        // from_chars parses from start, sign included. A value beyond double's range, such as
        // 1e999, gives an error code and is refused.
        const auto result = std::from_chars (start, input, number);

        if (result.ec != std::errc() || result.ptr != input)
            return false;

        value = number;
        return true;
    }

    // One digit or more, and no more than the limit.
    bool skipDigits (int limit)
    {
        const auto* first = input;

        while (input < end && isDigit (*input))
            if (++input - first > limit)
                return false;

        return input > first;
    }

    static juce::var integerValue (const char* digits, const char* digitsEnd, bool negative)
    {
        std::int64_t magnitude = 0;

        for (const auto* p = digits; p < digitsEnd; ++p)
            magnitude = magnitude * 10 + (*p - '0');

        // With at most 15 digits the magnitude stays below 10^15, so neither the sum nor the
        // negation overflows 64 bits.
        const auto signedValue = negative ? -magnitude : magnitude;

        // For example, 2147483648 becomes an int64, while -2147483648 stays an int.
        if (signedValue >= std::numeric_limits<int>::min() && signedValue <= std::numeric_limits<int>::max())
            return (int)signedValue;

        return (juce::int64)signedValue;
    }

    const char* input;
    const char* const end;
    const std::initializer_list<juce::Identifier> keptMembers;
    std::vector<Open> open;
    Expect expect = Expect::firstOrClose;
    int elements = 0;
};
} // namespace

juce::var BoundedJson::parse (const juce::String& text, std::initializer_list<juce::Identifier> keptMembers)
{
    const auto numBytes = text.getNumBytesAsUTF8();

    // Checked before any parsing, so an oversized text costs no further work.
    if (numBytes > maxTextBytes)
        return {};

    return Reader (text.toRawUTF8(), numBytes, keptMembers).readDocument();
}

} // namespace YAV
