#pragma once
// Scene-node functions for scripts that take and return plain numbers:
// position, rotation and scale; hierarchy walks; the UI rectangle layout;
// and tweens started in one call (widgets/ex_transform_tween.cpp).
//
// Every function takes a missing node (nullptr) quietly: getters give zeros
// or none, setters do nothing, tweens give none.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace cove {

class Component;
class Node;
class RectTransform;
class Tween;

class Ex_Transform {
public:
    // --- position, rotation, scale: each Set* reads the value, replaces the
    // named parts and writes it back ---
    static Vec3 GetPosition(const Node* trans);
    static void SetPosition(Node* trans, float x, float y, float z);
    static void SetPositionX(Node* trans, float x);
    static void SetPositionY(Node* trans, float y);
    static void SetPositionZ(Node* trans, float z);
    static void SetPositionXY(Node* trans, float x, float y);

    static Vec3 GetLocalPosition(const Node* trans);
    static void SetLocalPosition(Node* trans, float x, float y, float z);
    static void SetLocalPositionX(Node* trans, float x);
    static void SetLocalPositionY(Node* trans, float y);
    static void SetLocalPositionZ(Node* trans, float z);
    static void SetLocalPositionXY(Node* trans, float x, float y);

    static Vec3 GetLocalScale(const Node* trans);
    static void SetLocalScale(Node* trans, float x, float y, float z);
    static void SetLocalScaleX(Node* trans, float x);
    static void SetLocalScaleY(Node* trans, float y);
    static void SetLocalScaleZ(Node* trans, float z);

    // Euler degrees.
    static Vec3 GetLocalAngles(const Node* trans);
    static void SetLocalAngles(Node* trans, float x, float y, float z);
    static void SetLocalAnglesX(Node* trans, float x);
    static void SetLocalAnglesY(Node* trans, float y);
    static void SetLocalAnglesZ(Node* trans, float z);

    static Vec3 GetAngles(const Node* trans);
    static void SetAngles(Node* trans, float x, float y, float z);
    static void SetAnglesX(Node* trans, float x);
    static void SetAnglesY(Node* trans, float y);
    static void SetAnglesZ(Node* trans, float z);

    // The local Euler angles again, for callers that may hold no node.
    static void SetLocalRotate(Node* trans, float x, float y, float z) { SetLocalAngles(trans, x, y, z); }
    static void SetLocalRotateX(Node* trans, float x) { SetLocalAnglesX(trans, x); }
    static void SetLocalRotateY(Node* trans, float y) { SetLocalAnglesY(trans, y); }
    static void SetLocalRotateZ(Node* trans, float z) { SetLocalAnglesZ(trans, z); }

    // Local position 0, local angles 0, local scale 1.
    static void ResetTrans(Node* trans);

    // --- hierarchy ---
    // World z = world y for the node (when isHasSelf) and every descendant.
    static void SetChildZByY(Node* trans, bool isHasSelf);
    static void SetChildZByYLocal(Node* trans, bool isHasSelf);
    // The children, in order, named "1", "2", ...
    static void SetChildNameByNum(Node* trans);
    // Every 2D collider on the node and below it, on active nodes, enabled
    // exactly when isDis is false.
    static void SetCollider2DEnable(Node* trans, bool isDis);
    // Depth-first in child order, the node itself not tested.
    static Node* FindChildByName(Node* transPa, std::string_view name);
    static Component* FindChildComponent(Node* trans, std::string_view path, std::string_view typeName);
    // tFun on the node, then on each descendant in pre-order. Children that
    // an earlier call destroys are skipped.
    static void ForeachChildren(Node* trans, const std::function<void(Node*)>& tFun);
    // Removes every child: at once with isImmediate; otherwise each is first
    // moved out of the node and destroyed at the end of the frame.
    static void DestroyChildren(Node* transPa, bool isImmediate);
    // The parent, then level - 1 further steps up, stopping at the top.
    static Node* GetParent(Node* trans, int level);
    // The nearest ancestor (not the node) with a component of the type.
    static Node* GetParentByType(Node* trans, std::string_view typeName);
    static Node* GetParentByName(Node* trans, std::string_view name);
    // Every ancestor from the parent upwards.
    static std::vector<Node*> Ancestors(Node* trans);

    // --- UI rectangle (nothing, or zeros, without a rectangle layout) ---
    static RectTransform* GetRT(Node* trans);
    static Rect GetRTRect(Node* trans);
    // The rectangle's size.
    static Vec2 GetRTSize(Node* trans);
    static void SetRTSize(Node* trans, float w, float h);
    static void SetRTSizeW(Node* trans, float w);
    static void SetRTSizeH(Node* trans, float h);
    static void SetRTPosition(Node* trans, float x, float y);
    static void SetRTPositionX(Node* trans, float x);
    static void SetRTPositionY(Node* trans, float y);
    static void SetRTPivot(Node* trans, float x, float y);
    // Cover fit: sizes `trans` to whole numbers that cover the UI reference
    // resolution (the shell's UI resolution) at the picture's aspect x : y. Does
    // nothing without a rectangle, a resolution or a positive aspect.
    static void SetRTScaleSuit(RectTransform* trans, int x, int y);
    static void SetRTScaleSuit(Node* trans, int x, int y);

    // --- tweens (widgets/ex_transform_tween.cpp) ---
    using TweenPtr = std::shared_ptr<Tween>;
    using FloatList = std::vector<float>;
    using Finished = std::function<void()>;

    static TweenPtr DOLocalMove(Node* trans, Vec3 from, Vec3 to, float duration, bool isKillBefore);
    static TweenPtr DOMove(Node* trans, Vec3 from, Vec3 to, float duration, bool isKillBefore);
    static TweenPtr DOLocalRotate(Node* trans, Vec3 from, Vec3 to, float duration, bool isKillBefore);
    static TweenPtr DORotate(Node* trans, Vec3 from, Vec3 to, float duration, bool isKillBefore);
    static TweenPtr DOScale(Node* trans, Vec3 from, Vec3 to, float duration, bool isKillBefore);
    static TweenPtr DOLocalMoveBase(Node* trans, Vec3 to, float duration, bool isKillBefore);
    static TweenPtr DOMoveBase(Node* trans, Vec3 to, float duration, bool isKillBefore);
    static TweenPtr DOLocalRotateBase(Node* trans, Vec3 to, float duration, bool isKillBefore);
    static TweenPtr DORotateBase(Node* trans, Vec3 to, float duration, bool isKillBefore);
    static TweenPtr DOScaleBase(Node* trans, Vec3 to, float duration, bool isKillBefore);
    // On the node's sprite renderer; none without one.
    static TweenPtr DOColorSpriteRendererTrans(Node* trans, Color from, Color to, float duration,
                                               bool isKillBefore);
    static TweenPtr DOColorSpriteRendererBaseTrans(Node* trans, Color to, float duration, bool isKillBefore);
    static TweenPtr DOFadeSpriteRendererTrans(Node* trans, float from, float to, float duration,
                                              bool isKillBefore);

    // Delay, loops, ease number and completion of a tween (nothing for none).
    // Ease numbers: <= 0 the default ease; 1 linear; 2-31 sine, quad, cubic,
    // quart, quint, expo, circ, elastic, back and bounce, each in, out and
    // in-out; 32 constant zero; 33 a custom curve without a curve (linear);
    // 1000 + n the shell's curve n (linear when there is none). 34-999 are
    // not eases: linear, with a warning line. Loops: n > 0 plays n times;
    // otherwise endless, of kind -n (0 restart, 1 back and forth, 2
    // incremental; other kinds restart, with a warning line).
    static void TweenSetup(const TweenPtr& t, float delay, int loopTimes, int easeType, Finished onFinished);
    // The one-call tween of an action type (0-11, see the .cpp) with its
    // numbers from tParam; none (with an error line) when tParam is too short
    // for the type, none for an unknown type.
    static TweenPtr DOAction(Node* trans, int actType, float duration, float delay, int loopTimes,
                             int easeType, bool isKillBefore, Finished onFinished, const FloatList& tParam);
    // The shared six-float list: the node's current value for actType (local
    // position, world position, local angles, world angles, local scale;
    // (1, 1, 1) for other types), then extra[0..2]. None (with an error line)
    // when extra has fewer than three numbers.
    static const FloatList* GetParamComByActType(int actType, Node* trans, const FloatList& extra);
    // DOAction for each item (the direct children of parent, or the listed
    // nodes), with tParam by paramType: 0 from each item's value to
    // paramStart, 1 to paramOne[i], 2 paramOne[i] itself, 3 paramStart; other
    // types do nothing. listFun[i] (when listFun is not empty) completes item i.
    static void DoActionAll(Node* parent, int actType, int paramType, int loopTimes, int easeType,
                            bool isKillBefore, const std::vector<Finished>& listFun,
                            const FloatList& paramStart, float duration, float delay,
                            const std::vector<FloatList>& paramOne);
    static void DOActionAll(const std::vector<Node*>& tList, int actType, int paramType, int loopTimes,
                            int easeType, bool isKillBefore, const std::vector<Finished>& listFun,
                            const FloatList& paramStart, float duration, float delay,
                            const std::vector<FloatList>& paramOne);
    // Each node's local position from its [x, y, z] (killing its tweens first
    // when specialId != 0); nothing unless both lists have the same length.
    static void SetLocalPositionAll(const std::vector<Node*>& tList, const std::vector<FloatList>& tListPos,
                                    int specialId);
    // Kills (without completing) the tweens of every direct child, or of
    // every listed node.
    static void DOKillAll(Node* tParent);
    static void DOKillAll(const std::vector<Node*>& tList);
    static void DOKillSpriteRenderer(Node* tParent);
    static void DOKillAllSpriteRenderer(Node* tParent);

    static FloatList s_ListFloatTemper;
};

}  // namespace cove
