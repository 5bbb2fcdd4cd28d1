/*
 * Turns script text into typed tokens and serves them to the compiler through one shared cursor.
 * TokenizeLine splits a line, AddWordToken sorts each bare word into keyword, number or string,
 * and AddToken stores the result with its line number. The readers further down work on
 * ScriptState: its token list and cursor, and the loop counter that replaces a '$' while
 * untilActive is set. A token's text belongs to its list until FreeTokenList.
 */
#include "missions/tokenizer.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/directdraw.h"
#include "shell/memory.h"
#include "ui/dashboard.h"

ScriptCompilerState ScriptState;

// Ids follow the words in order; 15, 27, 84, 350, 364 and 397 are unused,
// and setmissionobjective and addmissionobjective share 351.
const ScriptKeyword ScriptKeywords[] = {
    {"(", 1}, {")", 2}, {",", 3}, {"<", 4}, {"<=", 5}, {"=", 6}, {">", 7}, {">=", 8}, {"<>", 9},
    {"{", 10}, {"}", 11}, {"&", 12}, {"+", 13}, {"testvar", 14}, {"green", 16}, {"tan", 17},
    {"blue", 18}, {"grey", 19}, {"me", 20}, {"preloadsprite", 21}, {"pad", 22}, {"padon", 23},
    {"padoff", 24}, {"everything", 25}, {"item", 26}, {".brask.", 28}, {"unit", 29},
    {"trooper", 30}, {"tank", 31}, {"vehicle", 32}, {"jeep", 33}, {"halftrack", 34},
    {"convoy", 35}, {"boat", 36}, {"lighthover", 37}, {"heavyhover", 38}, {"groundvehicle", 39},
    {"npc", 40}, {"delay", 41}, {"if", 42}, {"then", 43}, {"allof", 44}, {"butnot", 45},
    {"inorder", 46}, {"repeat", 47}, {"count", 48}, {"of", 49}, {"after", 50}, {"and", 51},
    {"sequential", 52}, {"random", 53}, {"onobjstate", 54}, {"killed", 55}, {"hit", 56},
    {"healed", 57}, {"by", 58}, {"pickedup", 59}, {"dropped", 60}, {"timeabsolute", 61},
    {"showmessage", 62}, {"showbitmap", 63}, {"showbitmapnopause", 64}, {"playsound", 65},
    {"playitemsound", 66}, {"addsoundorigin", 67}, {"subsoundorigin", 68}, {"setsoundradius", 69},
    {"setsoundvolume", 70}, {"playmusic", 71}, {"playtalkinghead", 72}, {"stoptalkinghead", 73},
    {"tracevar", 74}, {"showfailure", 75}, {"showpda", 76}, {"suspendai", 77}, {"reviveai", 78},
    {"setcamerafocus", 79}, {"restorecamerafocus", 80}, {"moveitem", 81}, {"trigger", 82},
    {"triggerdelay", 83}, {"grenade", 85}, {"flamer", 86}, {"bazooka", 87}, {"mortar", 88},
    {"largecannon", 89}, {"mediummg", 90}, {"heavymg", 91}, {"rifle", 92}, {"autorifle", 93},
    {"mine", 94}, {"explosive", 95}, {"detonator", 96}, {"lure", 97}, {"flag", 98},
    {"greenflag", 99}, {"tanflag", 100}, {"blueflag", 101}, {"greyflag", 102}, {"sweeper", 103},
    {"towerrifle", 104}, {"medkit", 105}, {"medpack", 106}, {"airstrike", 107}, {"glue", 108},
    {"baseball", 109}, {"flyswatter", 110}, {"spacebeamers", 111}, {"napalmairstrike", 112},
    {"paratroopers", 113}, {"recon", 114}, {"note", 115}, {"flak", 116}, {"vulcan", 117},
    {"sniper", 118}, {"vehicleammo", 119}, {"vehiclearmor", 120}, {"vehiclenitro", 121},
    {"camouflage", 122}, {"disguisegreen", 123}, {"disguisetan", 124}, {"disguiseblue", 125},
    {"disguisegrey", 126}, {"magnifying", 127}, {"aerosol", 128}, {"wrench", 129}, {"m80", 130},
    {"zombiehands", 131}, {"lightlaser", 132}, {"mediumlaser", 133}, {"heavylaser", 134},
    {"plasmacannon", 135}, {"deathray", 136}, {"roachbite", 137}, {"freezemortar", 138},
    {"freezelaser", 139}, {"napalmmortar", 140}, {"lasergatling", 141}, {"wormspit", 142},
    {"spiderbite", 143}, {"superlaser", 144}, {"bossmortar", 145}, {"napalmgrenade", 146},
    {"longfreezemortar", 147}, {"electricshock", 148}, {"adrenaline", 149}, {"raid", 150},
    {"forcefield", 151}, {"hammermine", 152}, {"gustfall", 153}, {"createvehicle", 154},
    {"createpowerup", 155}, {"createexplosion", 156}, {"createinsect", 157}, {"setfacing", 158},
    {"setgunfacing", 159}, {"order", 160}, {"follow", 161}, {"goto", 162}, {"wander", 163},
    {"inmode", 164}, {"setmaxhealth", 165}, {"heal", 166}, {"beam", 167}, {"damage", 168},
    {"projectile", 169}, {"fire", 170}, {"crush", 171}, {"freeze", 172}, {"explosion", 173},
    {"getdmglvl", 174}, {"gethealth", 175}, {"getdisguise", 176}, {"getplasticvalue", 177},
    {"variable", 178}, {"setvar", 179}, {"addvar", 180}, {"mulvar", 181}, {"divvar", 182},
    {"absvar", 183}, {"sqrtvar", 184}, {"sinvar", 185}, {"cosvar", 186}, {"refvar", 187},
    {"setobjbmp", 188}, {"setobjstate", 189}, {"object", 190}, {"state", 191}, {"frame", 192},
    {"deploy", 193}, {"undeploy", 194}, {"resurrect", 195}, {"ally", 196}, {"unally", 197},
    {"setforcecolor", 198}, {"activateregion", 199}, {"inactivateregion", 200}, {"hidearea", 201},
    {"unhidearea", 202}, {"setbriefing", 203}, {"setbriefvo", 204}, {"setstratmap", 205},
    {"setaimode", 206}, {"attack", 207}, {"defend", 208}, {"ignore", 209}, {"standfire", 210},
    {"setaipose", 211}, {"stand", 212}, {"kneel", 213}, {"prone", 214}, {"none", 215},
    {"setspeed", 216}, {"slow", 217}, {"normal", 218}, {"setnpc", 219}, {"setm80", 220},
    {"setzombie", 221}, {"setscientist", 222}, {"makesmoke", 223}, {"makeflame", 224},
    {"setitemflag", 225}, {"strategic", 226}, {"stratsquare", 227}, {"invincible", 228},
    {"targetobjects", 229}, {"setitemowner", 230}, {"addexp", 231}, {"fireweapon", 232},
    {"unitfire", 233}, {"hasitem", 234}, {"dropitem", 235}, {"iscoloringame", 236},
    {"isally", 237}, {"teamscore", 238}, {"itemtopaddistance", 239}, {"itemtoitemdistance", 240},
    {"group", 241}, {"setunitgroup", 242}, {"setsquadleader", 243}, {"entervehicle", 244},
    {"exitvehicle", 245}, {"exitvehicleall", 246}, {"isinvehicle", 247}, {"getcrewnum", 248},
    {"setuilock", 249}, {"setdamagepad", 250}, {"air", 251}, {"ground", 252}, {"water", 253},
    {"underwater", 254}, {"setforce", 255}, {"omni", 256}, {"zpush", 257}, {"rect", 258},
    {"natural", 259}, {"linear", 260}, {"wave", 261}, {"spin", 262}, {"flat", 263},
    {"turbulent", 264}, {"createcopter", 265}, {"scout", 266}, {"utility", 267},
    {"bigbertha", 268}, {"createunit", 269}, {"rifleman", 270}, {"bazookaman", 271},
    {"stingerguy", 272}, {"grenadier", 273}, {"flamerman", 274}, {"mortarman", 275},
    {"sweeperman", 276}, {"m80man", 277}, {"zombie", 278}, {"scientist", 279}, {"extra1", 280},
    {"extra2", 281}, {"extra3", 282}, {"spacewomanp", 283}, {"spacewomanm", 284},
    {"spacemang", 285}, {"spacemanm", 286}, {"alienworm", 287}, {"alienspider", 288},
    {"ant", 289}, {"humanoid", 290}, {"fieldcommander", 291}, {"alienboss", 292},
    {"eyeball", 293}, {"robot", 294}, {"copter", 295}, {"roach", 296}, {"mutantroach", 297},
    {"slug", 298}, {"mutantfly", 299}, {"mosquito", 300}, {"mutantwasp", 301},
    {"mutantflea", 302}, {"mutantfireant", 303}, {"red", 304}, {"black", 305}, {"fullarmor", 306},
    {"partialarmor", 307}, {"armorboost", 308}, {"weaponupgrade", 309}, {"forwardgun", 310},
    {"sidegun", 311}, {"airmissile", 312}, {"groundmissile", 313}, {"swarmmissile", 314},
    {"mirvmissile", 315}, {"radarmissile", 316}, {"airblastmissile", 317}, {"bomb", 318},
    {"clusterbomb", 319}, {"napalmbomb", 320}, {"ecmchaff", 321}, {"thrownfirecracker", 322},
    {"food", 323}, {"greenpaintbomb", 324}, {"gumwad", 325}, {"smokecloud", 326},
    {"torpedo", 327}, {"depthcharge", 328}, {"sonarbuoy", 329}, {"wingmen", 330},
    {"plasticexplosive", 331}, {"insecticide", 332}, {"landed", 333}, {"tookoff", 334},
    {"setairmap", 335}, {"setairvariance", 336}, {"land", 337}, {"list", 338}, {"trace", 339},
    {"getpadstatus", 340}, {"until", 341}, {"macro", 342}, {"expand", 343}, {"include", 344},
    {"addscoresymbol", 345}, {"removescoresymbol", 346}, {"clearscoresymbols", 347},
    {"ignoretarget", 348}, {"setstep", 349}, {"setmissionobjective", 351},
    {"addmissionobjective", 351}, {"removemissionobjective", 352}, {"getelevation", 353},
    {"it", 354}, {"king", 355}, {"dowinch", 356}, {"createballoon", 357}, {"carry", 358},
    {"roachcoach", 359}, {"destroyer", 360}, {"submarine", 361}, {"setitemtarget", 362},
    {"setlocationtarget", 363}, {"getx", 365}, {"gety", 366}, {"ignited", 367},
    {"pickupitem", 368}, {"selectinventoryitem", 369}, {"currentdebugitem", 370},
    {"setglobalflag", 371}, {"revealunitsonmap", 372}, {"greennode", 373}, {"tannode", 374},
    {"bluenode", 375}, {"greynode", 376}, {"vessel", 377}, {"insect", 378}, {"flyinginsect", 379},
    {"flyspit", 380}, {"puck", 381}, {"createwinchable", 382}, {"log", 383}, {"ackackbase", 384},
    {"destroyergun", 385}, {"destroyerradar", 386}, {"destroyerrockets", 387},
    {"ackackgunsm", 388}, {"ackackgunlg", 389}, {"ackackgun", 390}, {"whisperblades", 391},
    {"submissile", 392}, {"weapon", 393}, {"whitegostone", 394}, {"blackgostone", 395},
    {"makegomove", 396}, {"dmglvlchanged", 398}, {"airmine", 399}, {"beaconed", 400},
    {"setbeacon", 401}, {"heatray", 402}, {"arbalest", 403}, {"matches", 404}, {"wextra01", 405},
    {"wextra02", 406}, {"wextra03", 407}, {"stingermissile", 408}, {"lastcreated", 409},
    {"startheatwave", 410}, {"stopheatwave", 411}, {"createobject", 412}, {"setvelocity", 413},
    {"setmissioninfo", 414}, {"savegame", 415}, {"radarguards", 416}, {"powdered", 417},
    {"getz", 418}, {"talkingheaddone", 419}, {"stopusersave", 420},
};
const int ScriptKeywordCount = static_cast<int>(sizeof ScriptKeywords / sizeof ScriptKeywords[0]);
// Ids run from 1 to 420; less the six unused ones that is 414, and the shared 351 adds one more
// row.
static_assert(sizeof ScriptKeywords / sizeof ScriptKeywords[0] == 415);

namespace {

// Holds the latest name with its '$' replaced. There is just this one buffer, so a result must be
// used or copied before the next substitution.
char gSubstitution[kSubstitutionBufferSize];

bool IsControlChar(char c) {
  switch (c) {
    case '&': case '(': case ')': case '+': case ',':
    case '<': case '=': case '>': case '{': case '}':
      return true;
    default:
      return false;
  }
}

// Control characters end a word without a blank, so pad(3) splits into pad, (, 3 and ). Quotes and
// slashes do not end one.
bool EndsWord(char c) {
  return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || IsControlChar(c);
}

// Works on ASCII letters alone, independent of the locale; other bytes pass unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text-to-integer rule of the scripts: optional sign, digits up to the
// first other character, saturated to the 32-bit range.
int32_t TextToInt32(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Clamped at each digit, so a long run of digits cannot overflow the 64-bit value. The limit
    // is one above INT32_MAX to let -2147483648 through; 9999999999 ends as 2147483647.
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

// A token has one 32-bit integer for its value, so a float travels as its bit pattern: 1.0 is
// stored as 1065353216. Values beyond the float range become infinities first, because converting
// them directly is undefined.
int32_t FloatBits(double d) {
  float f;
  if (std::isnan(d)) f = NAN;
  else if (d > FLT_MAX) f = INFINITY;
  else if (d < -FLT_MAX) f = -INFINITY;
  else f = static_cast<float>(d);
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

std::string WithLoopCounter(const char* text) {
  std::string out = text;
  // Just the first '$' is replaced: with the counter at 3, gate$_$ becomes gate3_$.
  size_t dollar = out.find('$');
  if (dollar != std::string::npos) out.replace(dollar, 1, std::to_string(ScriptState.loopCounter));
  return out;
}

void AddWordToken(const char* word, TokenList* list, int32_t lineNumber) {
  // Keywords win over numbers and names, so a script name spelled like a keyword must be quoted to
  // become a string.
  int32_t id = FindKeyword(word);
  if (id > 0) {
    // The control characters and operators hold the lowest ids, so one comparison separates them
    // from the reserved words.
    AddToken(list, id > kLastControlCharId ? kTokenReserved : kTokenControl, &id, lineNumber);
    return;
  }
  int32_t value = 0;
  int looped = 0;
  double number = 0;
  switch (ParseScriptNumber(word, &value, &looped, &number)) {
    case 1:
      if (ScriptToken* token = AddToken(list, kTokenInteger, &value, lineNumber); token && looped) {
        // The value of a looped number is just a marker. Its source text is kept as well, since
        // GetTokenInteger works out the number on each pass; AddToken itself copies text for
        // strings alone.
        size_t n = std::strlen(word) + 1;
        token->text = static_cast<char*>(TrackedAlloc(n));
        if (token->text) std::memcpy(token->text, word, n);
      }
      break;
    case 2: {
      int32_t bits = FloatBits(number);
      AddToken(list, kTokenFloat, &bits, lineNumber);
      break;
    }
    default:
      // Malformed numbers such as 1.2.3 end up here too and become strings.
      AddToken(list, kTokenString, word, lineNumber);
      break;
  }
}

}  // namespace

// Assigning a fresh state resets the cursor, the token list pointer and the loop fields together,
// so no part of an earlier compile carries over.
void ScriptCompilerReset() { ScriptState = ScriptCompilerState{}; }

// An exact, case-sensitive search in table order. The table is in lower case, so a word must be
// lowered before it gets here; 0 means it is no keyword.
int32_t FindKeyword(const char* text) {
  for (const ScriptKeyword& k : ScriptKeywords)
    if (std::strcmp(k.text, text) == 0) return k.id;
  return 0;
}

// The first match wins, so id 351 gives setmissionobjective. An unknown id gives an empty text,
// not null, which can be printed directly.
const char* KeywordText(int32_t id) {
  for (const ScriptKeyword& k : ScriptKeywords)
    if (k.id == id) return k.text;
  return "";
}

// The token copy goes first, since its list header lies inside the record that is freed next.
void FreeMacroRecord(MacroRecord* macro) {
  if (!macro) return;
  FreeTokenList(&macro->copy);
  TrackedFree(macro);
}

// Appends one token and returns it, or null when memory runs out, with the count unchanged. The
// pointer goes into the list's array and holds only until the next AddToken, which may move that
// array.
ScriptToken* AddToken(TokenList* list, int32_t type, const void* valueOrText, int32_t lineNumber) {
  if (list->count >= list->capacity) {
    // Doubled, not 10 more: a script of thousands of tokens on end (one IF
    // of thousands of actions) would copy the whole list for every 10.
    if (list->capacity > INT32_MAX / 2) return nullptr;
    // The capacity runs 10, 20, 40 and so on, starting from an empty list.
    const int32_t capacity = list->capacity < 10 ? 10 : list->capacity * 2;
    auto* grown = static_cast<ScriptToken*>(
        TrackedRealloc(list->tokens, static_cast<size_t>(capacity) * sizeof(ScriptToken)));
    if (!grown) return nullptr;
    // Pointer and capacity change only after the growth succeeded, so they still describe the old
    // array when it fails.
    list->tokens = grown;
    list->capacity = capacity;
  }
  ScriptToken token{type, lineNumber, nullptr, 0};
  if (type == kTokenString) {
    const char* text = valueOrText ? static_cast<const char*>(valueOrText) : "";
    size_t n = std::strlen(text) + 1;
    // The list gets its own copy, so the caller's buffer can be reused at once.
    token.text = static_cast<char*>(TrackedAlloc(n));
    if (!token.text) return nullptr;
    std::memcpy(token.text, text, n);
  } else if (valueOrText) {
    // For the other types the argument must point to at least four bytes, which are copied as they
    // are; a null leaves the value 0.
    std::memcpy(&token.value, valueOrText, sizeof token.value);
  }
  // Stored once the text exists, so the count covers complete tokens alone.
  list->tokens[list->count] = token;
  return &list->tokens[list->count++];
}

// Frees the texts of strings and looped numbers before the array that points to them. The list
// ends up empty but usable: the next AddToken allocates afresh.
void FreeTokenList(TokenList* list) {
  for (int32_t i = 0; i < list->count; ++i) TrackedFree(list->tokens[i].text);
  TrackedFree(list->tokens);
  list->tokens = nullptr;
  list->capacity = 0;
  list->count = 0;
}

// Adds the tokens of one line to the list. From setvar(score,-5) /x come the keyword setvar, (,
// the string score, a comma, the integer -5 and ); the slash ends the line.
void TokenizeLine(const char* line, TokenList* list, int32_t lineNumber) {
  const char* p = line;
  while (*p) {
    const char c = *p;
    if (c == ' ' || c == '\t' || c == '\r') {
      ++p;
      continue;
    }
    // One slash or backslash is enough, but only where a token could start: in a/b the slash is
    // part of the word.
    if (c == '\n' || c == '/' || c == '\\') return;  // the rest is a comment
    if (c == '"') {
      const char* start = ++p;
      while (*p && *p != '"' && *p != '\n') ++p;
      // Quoted text keeps its case, blanks and control characters and is not looked up, so "12"
      // stays a string. Without a closing quote it runs to the end of the line.
      std::string text(start, static_cast<size_t>(p - start));
      AddToken(list, kTokenString, text.c_str(), lineNumber);
      if (*p == '"') ++p;
      continue;
    }
    if (IsControlChar(c)) {
      char op[3] = {c, 0, 0};
      // Only = and > can come second, which is enough for <=, >= and <>; pairs such as () stay two
      // tokens.
      if (p[1] == '=' || p[1] == '>') op[1] = p[1];
      p += op[1] ? 2 : 1;
      int32_t id = FindKeyword(op);
      // Pairs that are not operators (=> and the like) are dropped.
      if (id > 0 && id <= kLastControlCharId) AddToken(list, kTokenControl, &id, lineNumber);
      continue;
    }
    const char* start = p;
    while (!EndsWord(*p)) ++p;
    const size_t length = static_cast<size_t>(p - start);
    char word[kMaxWordChars + 1];
    // An overlong word keeps its first kMaxWordChars characters. The rest is skipped, not read as
    // another word, because p already stands behind it.
    const size_t kept = length < kMaxWordChars ? length : kMaxWordChars;
    std::memcpy(word, start, kept);
    word[kept] = '\0';
    if (length > kept) ScriptMessage("Token too long truncating to: %s\n", word);
    // Lowered after the message, which therefore shows the script's own spelling. Unquoted names
    // thus match in any case.
    for (size_t i = 0; i < kept; ++i) word[i] = LowerAscii(word[i]);
    AddWordToken(word, list, lineNumber);
  }
}

// Returns 0 for no number, 1 for an integer and 2 for a float; the outputs may be null. For
// example 2.5 gives 2, 1$ gives 1 with looped set, and .5 gives 0 because a number must start with
// a digit, a minus or a '$'.
int ParseScriptNumber(const char* text, int32_t* intValue, int* looped, double* floatValue) {
  int isLooped = 0;
  int dots = 0;
  const char c0 = text[0];
  if (c0 == '$') isLooped = 1;
  else if (c0 != '-' && !(c0 >= '0' && c0 <= '9')) return 0;
  for (const char* p = text + 1; *p; ++p) {
    if (*p == '.') {
      if (++dots > 1) return 0;
    } else if (*p == '$') {
      isLooped = 1;
    } else if (!(*p >= '0' && *p <= '9')) {
      return 0;
    }
  }
  if (dots) {
    // A '$' together with a decimal point is no number, so AddWordToken keeps such a word as a
    // string.
    if (isLooped) return 0;
    if (floatValue) *floatValue = std::strtod(text, nullptr);
    return 2;
  }
  if (looped) *looped = isLooped;
  if (intValue) *intValue = isLooped ? kLoopedNumberMarker : TextToInt32(text);
  return 1;
}

// Reads the integer at the cursor without moving it; a missing list or a cursor outside the tokens
// gives 0.
int32_t GetTokenInteger() {
  const TokenList* list = ScriptState.tokens;
  if (!list || ScriptState.cursor < 0 || ScriptState.cursor >= list->count) return 0;
  const ScriptToken& token = list->tokens[ScriptState.cursor];
  // An integer token has text only when it is looped; a plain one is done here.
  if (token.type != kTokenInteger || !token.text) return token.value;
  if (!ScriptState.untilActive) ScriptError("looped number outside of loop\n");
  // The counter is put in as text, not added: 1$ with the counter at 4 reads as 14.
  return TextToInt32(WithLoopCounter(token.text).c_str());
}

// A name without '$' comes back as the same pointer, others as the shared buffer, so the caller
// must not free the result.
const char* SubstituteLoopCounter(const char* name) {
  if (!name || !std::strchr(name, '$')) return name;
  // Built apart first: the name may lie in the substitution buffer itself.
  std::string out = WithLoopCounter(name);
  if (out.size() >= sizeof gSubstitution) {
    // One character less than the buffer leaves room for the terminating zero.
    out.resize(sizeof gSubstitution - 1);
    std::memcpy(gSubstitution, out.c_str(), out.size() + 1);
    ScriptError("name too long after $ substitution\n");
    return gSubstitution;
  }
  std::memcpy(gSubstitution, out.c_str(), out.size() + 1);
  return gSubstitution;
}

// Outside an UNTIL body a '$' stays in the name as written.
const char* SubstituteIfLooping(const char* name) {
  return ScriptState.untilActive ? SubstituteLoopCounter(name) : name;
}

// Returns a fresh copy that the caller must release with TrackedFree. It is null when the cursor
// is outside the list, the token has no text or memory runs out; the cursor stays where it is.
char* CopyTokenText() {
  const TokenList* list = ScriptState.tokens;
  if (!list || ScriptState.cursor < 0 || ScriptState.cursor >= list->count) return nullptr;
  const char* text = SubstituteIfLooping(list->tokens[ScriptState.cursor].text);
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(TrackedAlloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

void ScriptError(const char* message) {
  int32_t line = 0;
  if (TokenList* list = ScriptState.tokens; list && list->count > 0) {
    // This moves the shared cursor itself: one that ran past the end is set back to the last
    // token. A negative cursor is left alone and reports the first token's line.
    if (ScriptState.cursor >= list->count) ScriptState.cursor = list->count - 1;
    line = list->tokens[ScriptState.cursor < 0 ? 0 : ScriptState.cursor].line;
  }
  // The same line runs once per pass of a loop, so the counter tells which pass went wrong.
  if (ScriptState.untilActive)
    ScriptMessage("Line [%4d]:  %s  $=%d", line, message, ScriptState.loopCounter);
  else
    ScriptMessage("Line [%4d]:  %s", line, message);
}

// Formats into a fixed buffer, cutting longer text, and shows the result both in the debug output
// and on the dashboard.
void ScriptMessage(const char* format, ...) {
  char text[kScriptMessageSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Printed through "%s" because the text can hold script words, whose percent signs must not be
  // read as formats.
  DebugPrint("%s", text);
  DashMessage(text, ColorYellow);
}
