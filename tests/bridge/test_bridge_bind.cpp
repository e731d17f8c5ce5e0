// Registering C++ classes for scripts: operations, fields, properties, enums,
// constructors, overloads, defaults, out-parameters, containers, objects
// that die, and the hot patch.
#include <functional>
#include <map>

#include "tests/bridge/bridge_fixture.h"
#include "tests/support/test_support.h"

namespace cove {

namespace {

// Bound by value: New hands scripts a fresh copy, while the one shared instance is g_shared. The
// members are picked so that registration meets an int, a double, a string, an enum, a callback
// and a getter with its setter.
struct Counter {
    enum class Mode { Slow = 1, Fast = 2 };

    int value = 0;
    double scale = 1;
    std::string label;
    Mode mode = Mode::Slow;
    std::function<void(int)> onChange;

    Counter() = default;
    Counter(int start, std::string name) : value(start), label(std::move(name)) {}

    int Add(int n) {
        // The sum is stored before onChange runs, so a callback sees the new total. The result is
        // read from value again afterwards, so a callback that changes value also changes what Add
        // returns.
        value += n;
        if (onChange) onChange(value);
        return value;
    }
    int Value() const { return value; }
    void SetValue(int v) { value = v; }
    static int Twice(int x) { return 2 * x; }
};

// Scripts reach this one as Counter.Instance. It outlives the per-test environment, so its value
// carries over between tests: a test that depends on it sets it first, and one that stores a
// callback clears it again.
Counter g_shared;
int g_level = 3;

struct Shape {
    // Shape and Square test inheritance: Sides and sides are registered on Shape alone, and a
    // Square has to find them through its registered base.
    virtual ~Shape() = default;
    int sides = 0;
    int Sides() const { return sides; }
};
struct Square : Shape {
    Square() { sides = 4; }
    double size = 2;
    double Area() const { return size * size; }
};

// An object that can die while scripts hold it, like an engine object.
struct Tracked {
    // Stands in for destruction. The memory stays valid after it turns false, so a test can still
    // read hits and show that no call got through.
    bool alive = true;
    int hits = 0;
};

}  // namespace

namespace lua {
// Has to come before any binding code that uses Tracked, since a specialization must be declared
// before its first implicit instantiation.
template <>
struct ObjectLife<Tracked> {
    class H final : public Holder {
    public:
        explicit H(Tracked* p) : p_(p) {}
        // Checks alive on each use rather than once at creation, so an object that dies while a
        // script holds it turns into null from then on.
        void* Get() override { return p_->alive ? p_ : nullptr; }
        // Unlike Get, this still gives the address after death. It is the same address the static
        // Identity gives for the pointer.
        const void* Identity() const override { return p_; }

    private:
        // Not owned. Get reads through it, so the Tracked must stay in memory for as long as a
        // script may use the handle, even when it is no longer alive.
        Tracked* p_;
    };
    static const void* Identity(Tracked* p) { return p; }
};
}  // namespace lua

namespace {

// Each of the four returns a different word, so the result alone tells which overload was called.
std::string Pick(int) { return "int"; }
std::string PickNumber(double) { return "number"; }
std::string PickText(const std::string&) { return "string"; }
std::string PickTwo(int, int) { return "two"; }

std::string Greet(const std::string& name, const std::string& greeting, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += greeting + " " + name + ";";
    return out;
}

// A script gets the bool first and then value. For '4x' stoi reads one character of two, so the
// result is false with value already set to 4. When stoi throws, on no digits or a number out of
// range, value keeps what it held.
bool TryParse(const std::string& text, lua::Out<int>& value) {
    try {
        size_t used = 0;
        value.value = std::stoi(text, &used);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

// With no return value, a script gets just the two parameters back, in their order:
// 'ui.login.main' gives 'ui/login/main' and 2. The count is added to, so it relies on the Out
// starting at zero.
void Normalize(lua::InOut<std::string>& path, lua::Out<int>& changes) {
    for (char& c : path.value)
        if (c == '.') {
            c = '/';
            ++changes.value;
        }
}

// Runs once for each new environment, because what it registers belongs to that Lua state. The
// expected error texts in the tests contain the class and member names given here, so renaming one
// means changing both.
void RegisterTestClasses(lua_State* L) {
    lua::Class<Counter>(L, "Counter")
        .Overloads("New", lua::Overload([] { return Counter(); }),
                   lua::Overload([](int start, std::optional<std::string> name) {
                       // Taking name as an optional lets one overload serve both Counter.New(7)
                       // and Counter(7, 'x'); without a name the label is 'unnamed'.
                       return Counter(start, name.value_or("unnamed"));
                   }))
        .Method("Add", &Counter::Add)
        .Static("Twice", &Counter::Twice)
        .Field("value", &Counter::value)
        .Field("scale", &Counter::scale)
        .Field("label", &Counter::label, true)
        .Field("mode", &Counter::mode)
        .Field("onChange", &Counter::onChange)
        .Property("Value", &Counter::Value, &Counter::SetValue)
        .Property("Doubled", [](const Counter& c) { return c.value * 2; })
        .StaticProperty("Level", [] { return g_level; }, [](int v) { g_level = v; })
        .Singleton([] { return &g_shared; })
        .Enum<Counter::Mode>("Mode", {{"Slow", Counter::Mode::Slow}, {"Fast", Counter::Mode::Fast}});

    // Neither Shape nor Tracked gets a constructor here, so scripts meet a Shape through Square
    // and a Tracked when a test pushes one.
    lua::Class<Shape>(L, "Shape").Method("Sides", &Shape::Sides).Field("sides", &Shape::sides);
    lua::Class<Square>(L, "Square").Base<Shape>().Constructor<>().Method("Area", &Square::Area).Field("size", &Square::size);

    lua::Class<Tracked>(L, "Tracked").Method("Hit", [](Tracked& t) { return ++t.hits; }).Field("hits", &Tracked::hits);

    // An empty local type that gives the static functions a table to live in; no object of it is
    // made. Among the Pick overloads int is listed ahead of double, and 1 and 2.0, which either
    // could take, are expected to come out as int.
    struct Util {};
    lua::Class<Util>(L, "Util")
        .Overloads("Pick", lua::Overload(&PickTwo), lua::Overload(&Pick), lua::Overload(&PickNumber),
                   lua::Overload(&PickText))
        .Static("Greet", &Greet, lua::Defaults(std::string("Hello"), 1))
        .Static("TryParse", &TryParse)
        .Static("Normalize", &Normalize)
        .Static("Sum", [](const std::vector<int>& v) {
            int s = 0;
            for (int x : v) s += x;
            return s;
        })
        .Static("Range", [](int n) {
            std::vector<int> v;
            // Squares rather than the plain index, so that a mix-up of position and value shows:
            // Range(3) is 1, 4, 9.
            for (int i = 1; i <= n; ++i) v.push_back(i * i);
            return v;
        })
        .Static("Join", [](const std::map<std::string, int>& m) {
            std::string out;
            // std::map walks its keys sorted, so the text does not depend on the order in which
            // the Lua table was traversed.
            for (auto& [k, v] : m) out += k + "=" + std::to_string(v) + ";";
            return out;
        })
        .Static("Ordered", [] {
            lua::OrderedMap<int> m;
            // The keys are added out of alphabetical order, so a result in insertion order cannot
            // be mistaken for a sorted one.
            m.Set("zeta", 1);
            m.Set("alpha", 2);
            m.Set("mid", 3);
            return m;
        })
        .Static("OrderedKeys", [](const lua::OrderedMap<int>& m) {
            std::string out;
            for (auto& [k, v] : m) out += k + ";";
            return out;
        })
        .Static("Maybe", [](std::optional<int> v) { return v ? std::to_string(*v) : std::string("none"); })
        .Static("Nothing", []() -> std::optional<std::string> { return std::nullopt; })
        .Static("Bytes", [](const std::vector<uint8_t>& b) { return std::vector<uint8_t>(b.rbegin(), b.rend()); })
        .Static("Fails", []() -> int { throw lua::ScriptError("refused by the runtime"); })
        .Static("Call", [](const std::function<int(int)>& f, int x) { return f(x); })
        .Constant("Answer", 42);
}

class Bind : public test::BridgeTest {
protected:
    void SetUp() override {
        // The base creates the environment, so it must run first; L() reads through env, which is
        // still null before that.
        BridgeTest::SetUp();
        RegisterTestClasses(L());
    }
};

struct Case {
    const char* chunk;
    const char* expected;
};

}  // namespace

class BindCases : public Bind {
protected:
    // The chunks of one call share an environment, so a global or static set by one is seen by
    // those after it. A mismatch does not stop the rest, and the chunk is printed to tell which
    // one failed.
    void Check(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(Eval(c.chunk), c.expected) << c.chunk;
    }
};

// Numbers are compared as Lua prints them, which also checks their subtype: Area is a double and
// gives 4.0, Sides is an int and gives 4. The two Add calls with the largest and smallest int
// check that both ends of the range are accepted.
TEST_F(BindCases, OperationsFieldsAndPropertiesReachTheObject) {
    Check({
        {"local c = Counter.New() c:Add(2) return c:Add(3), c.value", "5,5"},
        {"local a, b = Counter.New(), Counter.New() a:Add(2147483647) b:Add(-2147483647 - 1) return a.value, b.value",
         "2147483647,-2147483648"},
        {"local c = Counter(7, 'x') return c.value, c.label", "7,x"},
        {"local c = Counter.New(7) return c.label", "unnamed"},
        {"return Counter.Twice(21)", "42"},
        {"local c = Counter.New() c.value = 9 c.scale = 0.5 return c.value, c.scale, math.type(c.value)", "9,0.5,integer"},
        {"local c = Counter.New() c.Value = 4 return c.Value, c.value, c.Doubled", "4,4,8"},
        {"Counter.Level = 11 return Counter.Level", "11"},
        {"Counter.Instance.value = 5 return Counter.Instance.value, Counter.Instance == Counter.Instance", "5,true"},
        {"return Counter.Mode.Fast, Counter.Mode.Slow, Util.Answer", "2,1,42"},
        {"local c = Counter.New() c.mode = Counter.Mode.Fast return c.mode", "2"},
        {"local c = Counter.New() c.mode = 1 return c.mode", "1"},
        // Field sets convert as method arguments do: numeric strings too.
        {"local c = Counter.New() c.value = '7' c:Add('2') return c.value", "9"},
        {"local s = Square.New() return s:Area(), s:Sides(), s.sides, s.size", "4.0,4,4,2.0"},
    });
}

// For a method the object counts as argument 1, so a bad n is reported as #2, while a static
// counts from #1. In 2^32 + 7 | 0 the bitwise or turns the float into the integer 4294967303,
// which would wrap to 7 in 32 bits; 2^31 | 0 is one past the largest int.
TEST_F(BindCases, MisuseRaisesClearErrors) {
    Check({
        {"local c = Counter.New() c.label = 'y'", "error: test:1: 'Counter.label' is read-only"},
        {"local c = Counter.New() c.Doubled = 1", "error: test:1: 'Counter.Doubled' is read-only"},
        {"local c = Counter.New() c.nosuch = 1", "error: test:1: Counter has no field 'nosuch'"},
        {"Counter.New():Add('x')", "error: test:1: bad argument #2 to 'Counter.Add' (integer expected, got string)"},
        {"Counter.New():Add(1.5)", "error: test:1: bad argument #2 to 'Counter.Add' (integer expected, got number)"},
        // Integers that do not fit the parameter's type are refused, not wrapped.
        {"Counter.New():Add(2^32 + 7 | 0)", "error: test:1: bad argument #2 to 'Counter.Add' (integer expected, got number)"},
        {"Counter.New():Add(math.mininteger)", "error: test:1: bad argument #2 to 'Counter.Add' (integer expected, got number)"},
        {"local c = Counter.New() c.value = 2^31 | 0", "error: test:1: Counter.value: integer expected, got number"},
        {"Counter.New().Add(3)", "error: test:1: bad argument #1 to 'Counter.Add' (Counter expected, got number)"},
        {"Square.Area(Counter.New())", "error: test:1: bad argument #1 to 'Square.Area' (Square expected, got Counter)"},
        {"Util.Fails()", "error: test:1: refused by the runtime"},
        {"Util.Sum({1, 'a'})", "error: test:1: bad argument #1 to 'Util.Sum' (list item 2: integer expected, got string)"},
        {"Counter.Twice()", "error: test:1: bad argument #1 to 'Counter.Twice' (integer expected, got no value)"},
        {"local c = Counter.New() c.value = 'x'", "error: test:1: Counter.value: integer expected, got string"},
    });
}

// A float with a whole value counts as an integer, so 2.0 picks int and 2.5 falls to double. When
// nothing fits, the error lists the argument types passed, which is an empty list for no
// arguments.
TEST_F(BindCases, OverloadsAreChosenByArgumentCountAndTypes) {
    Check({
        {"return Util.Pick(1)", "int"},
        {"return Util.Pick(2.0)", "int"},
        {"return Util.Pick(2.5)", "number"},
        {"return Util.Pick('a')", "string"},
        {"return Util.Pick(1, 2)", "two"},
        {"return Util.Pick({})", "error: test:1: no overload of 'Util.Pick' takes (table)"},
        {"return Util.Pick()", "error: test:1: no overload of 'Util.Pick' takes ()"},
    });
}

// An explicit nil in the middle takes the default just as a missing argument does, so Greet('Ann',
// nil, 2) still says Hello, twice.
TEST_F(BindCases, DefaultsOptionalsAndOutParameters) {
    Check({
        {"return Util.Greet('Ann')", "Hello Ann;"},
        {"return Util.Greet('Ann', 'Hi')", "Hi Ann;"},
        {"return Util.Greet('Ann', nil, 2)", "Hello Ann;Hello Ann;"},
        {"return Util.Maybe(), Util.Maybe(nil), Util.Maybe(3)", "none,none,3"},
        {"return Util.Nothing() == nil", "true"},
        {"return Util.TryParse('42')", "true,42"},
        {"return Util.TryParse('4x')", "false,4"},
        {"return Util.Normalize('ui.login.main')", "ui/login/main,2"},
    });
}

// The integer key 5 is left out when a table becomes a string-keyed map. Entries named 'Set' and
// 'Keys' must not hide the map's methods: m:Set still works after 'Set' has been stored. The byte
// string has a zero in the middle to show that length, not a terminator, decides where it ends.
TEST_F(BindCases, ContainersAndBytesConvert) {
    Check({
        {"return Util.Sum({1, 2, 3})", "6"},
        {"local t = Util.Range(3) return #t, t[1], t[3]", "3,1,9"},
        {"return Util.Join({b = 2, a = 1, [5] = 3})", "a=1;b=2;"},
        {"local out = {} for k, v in pairs(Util.Ordered()) do out[#out + 1] = k .. v end return table.concat(out, ' ')",
         "zeta1 alpha2 mid3"},
        {"local m = Util.Ordered() m:Remove('alpha') m.omega = 9 return Util.OrderedKeys(m), #m", "zeta;mid;omega;,3"},
        {"local m = OrderedMap() m:Set('b', 1) m:Set('a', 2) return Util.OrderedKeys(m), m:Get('a')", "b;a;,2"},
        {"local m = OrderedMap() m:Set('Set', 1) m:Set('Keys', 2) return Util.OrderedKeys(m), m:Get('Set')", "Set;Keys;,1"},
        {"return Util.Bytes('a\\0b')== 'b\\0a'", "true"},
        {"return Util.Call(function(x) return x * 3 end, 5)", "15"},
    });
}

TEST_F(Bind, CallbacksStoredInCppCallIntoTheScriptAndBackOut) {
    // The value is reset first because the instance is shared between tests; adding 2 and then 3
    // makes the callback see the totals 2 and 5.
    EXPECT_EQ(Eval("local c = Counter.Instance c.value = 0 seen = {} "
                   "c.onChange = function(v) seen[#seen + 1] = v end c:Add(2) c:Add(3) return table.concat(seen, ','), "
                   "c.onChange ~= nil"),
              "2,5,true");
    test::ConsoleCapture capture;
    // The value is 5 from the chunk before, so the callback gets 6 and raises. The error goes to
    // the console and not to the caller, and Add still returns 6.
    EXPECT_EQ(Eval("Counter.Instance.onChange = function(v) error('boom ' .. v) end return Counter.Instance:Add(1)"), "6");
    ASSERT_EQ(capture.Messages(ConsoleMessageType::Error).size(), 1u);
    EXPECT_NE(capture.Lines()[0].message.find("lua callback err : test:1: boom 6"), std::string::npos);
    EXPECT_NE(capture.Lines()[0].stackTrace.find("stack traceback:"), std::string::npos);
    // The instance outlives this environment, so the script function is dropped while its Lua
    // state still exists.
    g_shared.onChange = nullptr;
}

TEST_F(Bind, AnObjectThatDiesIsNullAndRaisesOnUse) {
    Tracked t;
    lua::PushObject(L(), &t);
    lua_setglobal(L(), "tracked");
    EXPECT_EQ(Eval("return tracked:Hit(), cove.IsNull(tracked), cove.IsNull(nil), cove.IsNull(Counter.New())"),
              "1,false,true,false");
    t.alive = false;
    // Asking whether the object is null and printing it must work without raising; the uses below
    // have to raise.
    EXPECT_EQ(Eval("return cove.IsNull(tracked), tostring(tracked)"), "true,Tracked (destroyed)");
    EXPECT_EQ(Eval("return tracked:Hit()"),
              "error: test:1: bad argument #1 to 'Tracked.Hit' (attempt to use a destroyed Tracked)");
    EXPECT_EQ(Eval("return tracked.hits"), "error: test:1: Tracked.hits: attempt to use a destroyed Tracked");
    // Still 1 from the first chunk: the refused call never reached the bound function.
    EXPECT_EQ(t.hits, 1);
}

TEST_F(Bind, TheSameObjectKeepsItsUserdata) {
    Tracked t;
    lua::PushObject(L(), &t);
    lua::PushObject(L(), &t);
    // A raw comparison skips any __eq metamethod, so it is true only when both pushes gave the
    // very same userdata.
    EXPECT_TRUE(lua_rawequal(L(), -1, -2));
    lua_pop(L(), 2);
}

TEST_F(Bind, HotPatchReplacesAnOperationAndIsRemovedAgain) {
    // The value stays 0, which shows that the patch ran in place of Add and not in addition to it.
    EXPECT_EQ(Eval("cove.HotPatch(Counter, 'Add', function(self, n) return -n end) "
                   "local c = Counter.New() return c:Add(3), c.value"),
              "-3,0");
    // On success the patch is left on the stack, which is why the type is read from the top and
    // then popped.
    ASSERT_TRUE(lua::FindPatch(L(), "Counter", "Add"));
    EXPECT_EQ(lua_type(L(), -1), LUA_TFUNCTION);
    lua_pop(L(), 1);
    EXPECT_FALSE(lua::FindPatch(L(), "Counter", "Twice"));

    // The class may be given by name as well as by its table, and nil as the function brings the
    // original back.
    EXPECT_EQ(Eval("cove.HotPatch('Counter', 'Add', nil) local c = Counter.New() return c:Add(3)"), "3");
    EXPECT_FALSE(lua::FindPatch(L(), "Counter", "Add"));
    EXPECT_FALSE(lua::AnyPatch(L()));
    EXPECT_EQ(Eval("cove.HotPatch({}, 'Add', print)"),
              "error: test:1: cove.HotPatch: a bound class (its table or name) expected");
}

// A value kept from one environment reaches another one as nil, never as
// whatever the other registry holds under the same reference.
TEST_F(Bind, AValueIsNilInAnotherEnvironment) {
    // Declared before kept, so that it is destroyed after it and the reference is released while
    // its environment still exists.
    lua::Env other;
    lua::Value kept;
    {
        lua_State* OL = other.L();
        lua_pushliteral(OL, "from the other environment");
        kept = lua::Value(OL, -1);
        lua_pop(OL, 1);
    }
    // References of this environment's own, so that the other's number is in use here.
    std::vector<lua::Value> own;
    // Several references, since the number that kept holds in the other registry is not known
    // here.
    for (int i = 0; i < 8; ++i) {
        lua_pushliteral(L(), "from this environment");
        own.emplace_back(L(), -1);
        lua_pop(L(), 1);
    }
    // The wrong environment still gets one value pushed, so the caller's pop stays balanced.
    kept.Push(L());
    EXPECT_TRUE(lua_isnil(L(), -1)) << luaL_typename(L(), -1);
    lua_pop(L(), 1);
    kept.Push(other.L());
    EXPECT_STREQ(lua_tostring(other.L(), -1), "from the other environment");
    lua_pop(other.L(), 1);
}

TEST_F(Bind, FunctionReferencesAreCountedAndDieWithTheirEnvironment) {
    // The count covers more than this test's values, so the checks below compare with this
    // starting point.
    int64_t before = lua::Value::LiveCount();
    lua::Function fn;
    {
        Eval("function triple(x) calls = (calls or 0) + 1 return x * 3 end");
        std::string error;
        fn = *env->GlobalFunction("triple", error);
        lua::Function copy = fn;
        // fn and its copy count separately, although they refer to one Lua function.
        EXPECT_EQ(lua::Value::LiveCount(), before + 2);
    }
    EXPECT_EQ(lua::Value::LiveCount(), before + 1);
    lua::CallResult r;
    EXPECT_EQ(fn.CallFor<int>(r, 4), 12);
    EXPECT_TRUE(r.ok && r.ran);

    // Destroys the environment early, while fn is still held; the reset in TearDown then finds
    // nothing left to do.
    env.reset();
    EXPECT_FALSE(fn.Valid());
    lua::CallResult after = fn.Call(1);
    // Calling a function whose environment is gone is not a failure: ok stays true, and ran is
    // what tells that nothing was executed.
    EXPECT_TRUE(after.ok);
    EXPECT_FALSE(after.ran);
    fn.Reset();
    EXPECT_EQ(lua::Value::LiveCount(), before);
}

TEST_F(Bind, AGlobalThatIsNotAFunctionIsReported) {
    Eval("Update = 5");
    std::string error;
    EXPECT_FALSE(env->GlobalFunction("Update", error).has_value());
    EXPECT_EQ(error, "global 'Update' is a number, not a function");
    // A missing global is no error: the optional holds a function that is not valid. An empty
    // optional is kept for a global of the wrong type.
    auto missing = env->GlobalFunction("LateUpdate", error);
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->Valid());
}

TEST_F(Bind, ProtectedCallsReturnMessageAndTraceback) {
    lua::CallResult r = env->DoString("local function inner() error('bad thing') end inner()");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "[string \"chunk\"]:1: bad thing");
    EXPECT_NE(r.traceback.find("stack traceback:"), std::string::npos);
    EXPECT_NE(r.traceback.find("inner"), std::string::npos);
    // A failed call must take its error value off the stack again.
    EXPECT_EQ(lua_gettop(L()), 0);

    lua::CallResult syntax = env->DoString("if then");
    EXPECT_FALSE(syntax.ok);
    EXPECT_NE(syntax.message.find("[string \"chunk\"]:1:"), std::string::npos);
}

// A loader answers with source text, or passes by returning nothing; setting error as well ends
// the search with that message.
TEST_F(Bind, LoadersRunInOrderAfterNativeLibraries) {
    std::vector<std::string> asked;
    env->AddLoader(
        [&](std::string& name, std::string&) -> std::optional<std::string> {
            asked.push_back("first:" + name);
            if (name == "a") return std::string("return 'from first'");
            return std::nullopt;
        },
        "the first loader");
    env->AddLoader(
        [&](std::string& name, std::string& error) -> std::optional<std::string> {
            asked.push_back("second:" + name);
            if (name == "broken") error = "cannot decrypt broken";
            if (name == "b") return std::string("return ...");
            return std::nullopt;
        },
        "the second loader");
    // The first loader answers for 'a', so the second is not asked. The last require is not cut to
    // one value: it gives the module's result and the loader data, both 'b' here.
    EXPECT_EQ(Eval("return require('a'), require('b')"), "from first,b,b");
    // The first require raises, so 'lpeg' is never asked for and does not appear in the list
    // checked below.
    EXPECT_EQ(Eval("return type(require('rapidjson')), type(require('lpeg'))"), "error: test:1: module 'rapidjson' not found:\n"
                                                                                 "\tno field package.preload['rapidjson']\n"
                                                                                 "\tno module 'rapidjson' in the first loader\n"
                                                                                 "\tno module 'rapidjson' in the second loader");
    EXPECT_EQ(Eval("return pcall(require, 'broken')"), "false,cannot decrypt broken");
    EXPECT_EQ(asked, (std::vector<std::string>{"first:a", "first:b", "second:b", "first:rapidjson", "second:rapidjson",
                                               "first:broken", "second:broken"}));
}

TEST_F(Bind, StackGuardCatchesAnUnbalancedScopeInDebugBuilds) {
    {
        lua::StackGuard balanced(L());
        lua_pushnil(L());
        lua_pop(L(), 1);
    }
#ifndef NDEBUG
    // The statement runs in a child process, so the value left behind does not touch this test's
    // own stack. The pattern is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(
        {
            lua::StackGuard guard(L());
            lua_pushnil(L());
        },
        "Lua stack unbalanced: 1 value\\(s\\) where 0 expected");
#endif
}

}  // namespace cove
