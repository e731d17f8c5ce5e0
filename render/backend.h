#pragma once
// What executes a draw list. The null backend records; the GLES backend
// (render/gles_backend.h) draws with OpenGL ES 3.0.
#include <string>
#include <vector>

#include "render/draw_list.h"

namespace cove::render {

class Backend {
public:
    virtual ~Backend() = default;
    // Draws the list into the screen target (and its own targets); read-back
    // callbacks run before it returns.
    virtual void Execute(const DrawList& list) = 0;
    // The screen target's pixels of the last Execute, RGBA rows from the top.
    virtual ReadBackImage ReadScreen() = 0;
    virtual const char* Name() const = 0;
};

// Records every list it is given; read-backs get images of the right size
// filled with the clear colour, so code that waits for one goes on.
class NullBackend : public Backend {
public:
    void Execute(const DrawList& list) override;
    ReadBackImage ReadScreen() override;
    const char* Name() const override { return "null"; }

    const DrawList& last() const { return last_; }
    size_t executed() const { return executed_; }
    // One line per command of the last list ("Draw UI/Default tex=name n=6
    // stencil=0 clip=x,y,w,h label"), for exact tests.
    std::vector<std::string> Describe() const;

private:
    DrawList last_;
    size_t executed_ = 0;
};

}  // namespace cove::render
