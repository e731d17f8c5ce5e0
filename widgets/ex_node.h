#pragma once
// Scene-node functions for scripts: per-node user data, the control
// parameters of a node, 2D colliders, render layers and child lookup. Every
// function takes a missing node (nullptr) quietly: getters give zeros or
// none, setters do nothing.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/lua_value.h"
#include "engine/math.h"

namespace cove {

class BoxCollider2D;
class Component;
class Node;
class PolygonCollider2D;
class UserDataComponent;

// One value for SetUserData, in the forms the flag bits read.
struct UserDataValue {
    std::optional<double> number;                 // the value as a number, when it reads as one
    std::string text;                             // the value as text
    lua::Value object;                            // the value itself
    std::function<void(const std::string&)> fun;  // when the value is a function
};

// What GetControlExpandParam hands back.
struct ControlExpandParams {
    int paramInt = 0;
    std::string paramString1;
    std::string paramString2;
    Node* param3Obj = nullptr;
};

class Ex_Node {
public:
    // The node's UserDataComponent, added when missing.
    static UserDataComponent* GetUserData(Node* go);
    static int GetUserDataInt(Node* go);
    static void SetUserDataInt(Node* go, int data);
    static double GetUserDataDouble(Node* go);
    static void SetUserDataDouble(Node* go, double data);
    static std::string GetUserDataString(Node* go);
    static void SetUserDataString(Node* go, std::string data);
    static lua::Value GetUserDataObj(Node* go);
    static void SetUserDataObject(Node* go, lua::Value data);
    static void SetUserDataFun(Node* go, std::function<void(const std::string&)> tFun);
    // Calls the stored text callback with param.
    static void GetUserDataFun(Node* go, const std::string& param);

    enum UserDataFlag : int { kInt = 1, kString = 2, kObject = 4, kDouble = 8, kFun = 16 };
    // Sets the fields the flag bits name from one value. As an integer the
    // value is rounded to the nearest (halves to even) and held to the
    // 32-bit range; a value that is not a number stores 0.
    static void SetUserData(Node* go, int flag, const UserDataValue& obj);

    // Clears `out`; -1 without a ControlExpand on the node, else copies its
    // parameters and gives 0.
    static int GetControlExpandParam(Node* go, ControlExpandParams& out);

    static BoxCollider2D* AddColliderBox2D(Node* go, float x, float y);
    // Gets or adds the box; with isOpen 2 sets offset and size; enabled
    // exactly when isOpen != 0.
    static BoxCollider2D* SetColliderBox2D(Node* go, int isOpen, float ox, float oy, float x, float y);
    // Gets or adds the polygon. With isOpen 3 the outline is the node's
    // sprite's outline: sprites carry no physics shapes here, so it is the
    // sprite's rectangle in scene units around its pivot (nothing changes
    // without a sprite). Otherwise tVtList when given. Enabled
    // exactly when isOpen != 0.
    static PolygonCollider2D* SetColliderPolyEnable(Node* go, int isOpen,
                                                    const std::optional<std::vector<Vec2>>& tVtList);

    // The render layer of the node, or of it and every descendant when
    // allChild != 0. Layers are 0-31; others are refused with an error line.
    static bool SetLayer(Node* go, int layerId, int allChild);

    // The node at the "/"-separated path below go, or none.
    static Node* Find(Node* go, std::string_view path);
    // That node's first component of the registered type `typeName`, or none.
    static Component* FindChildComponent(Node* go, std::string_view path, std::string_view typeName);
};

// The first component of the registered type `typeName` on `node`
// (subclasses count); none for an unknown type.
Component* ComponentByTypeName(const Node* node, std::string_view typeName);

}  // namespace cove
