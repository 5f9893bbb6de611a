/*
 * Checks the command-line JSON writer in two ways. JsonQuote's escaping and its repair of byte
 * strings that are not UTF-8, and the indented text Json::ToString gives for a tree. The tree is
 * built with chained Add and Set calls that take their children by move.
 */
#include "app/cli/Json.h"

#include <gtest/gtest.h>

#include <string>

using teska::cli::Json;
using teska::cli::JsonQuote;

TEST(JsonTest, StringsAreEscapedAndKeptValidUtf8) {
  const struct {
    std::string In;
    std::string Out;
  } cases[] = {
      {"", "\"\""},
      {"plain / text", "\"plain / text\""},
      {"say \"hi\" \\ back", "\"say \\\"hi\\\" \\\\ back\""},
      {"a\rb\nc\td\be\ff", "\"a\\rb\\nc\\td\\be\\ff\""},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\xA7", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\xA7\""},
      // Not UTF-8: a lone code-page byte, a cut sequence, an overlong form, a surrogate.
      {"\xE9t\xE9", "\"\xEF\xBF\xBDt\xEF\xBF\xBD\""},
      {"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  // Streaming c.In makes a failing case print its own input.
  for (const auto& c : cases) EXPECT_EQ(JsonQuote(c.In), c.Out) << c.In;
}

TEST(JsonTest, DocumentLayout) {
  Json fields = Json::Array();
  fields.Add(Json::String("1")).Add(Json::String(""));
  Json line = Json::Object();
  line.Set("statement", Json::Number(7LL)).Set("fields", std::move(fields));
  Json pair = Json::Array();
  pair.Add(Json::Number(1LL)).Add(Json::Number(0LL));
  Json connections = Json::Array();
  connections.Add(std::move(pair)).Add(Json::Array());
  line.Set("connections", std::move(connections));
  Json lines = Json::Array();
  lines.Add(std::move(line));
  Json document = Json::Object();
  document.Set("result", Json::String("ended"))
      .Set("message", Json::StringOrNull(""))
      .Set("seconds", Json::Number(7.25, 1))
      .Set("done", Json::Bool(true))
      .Set("empty", Json::Array())
      .Set("lines", std::move(lines));
  // Keys keep insertion order and each level indents two spaces. Empty arrays and arrays of
  // scalars or empty arrays stay on one line, while an array holding an object spreads over lines.
  // StringOrNull("") prints null, Number(7.25, 1) with one decimal prints 7.2, and the text ends
  // with a newline.
  EXPECT_EQ(document.ToString(),
            "{\n"
            "  \"result\": \"ended\",\n"
            "  \"message\": null,\n"
            "  \"seconds\": 7.2,\n"
            "  \"done\": true,\n"
            "  \"empty\": [],\n"
            "  \"lines\": [\n"
            "    {\n"
            "      \"statement\": 7,\n"
            "      \"fields\": [\"1\", \"\"],\n"
            "      \"connections\": [[1, 0], []]\n"
            "    }\n"
            "  ]\n"
            "}\n");
}
