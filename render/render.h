// The drawing window's scene: projection, the redisplay loop and the tree renderer, plus the view state that the
// buttons and the mouse write and the maths that moves it. Reads the generation records; draws with
// fixed-function GL through GLUT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/look.h"
#include "model/model.h"
#include "model/recipe.h"

constexpr float start_angle_x = tree_look::start_angle_x_degrees;
constexpr float start_angle_y = 0.0f;   // degrees

struct TreeGeometry;

// The mouse gesture in progress in the drawing window, and the last press (for telling a double click).
enum class ViewDragKind { none, turn, pan };
struct ViewDrag {
    ViewDragKind kind = ViewDragKind::none;
    int last_x = 0;  // window pixels, y down
    int last_y = 0;
    bool pressed_before = false;  // a left press has been seen
    int press_time = 0;           // milliseconds since start-up, of the last left press
    int press_x = 0;              // window pixels, of the last left press
    int press_y = 0;
};

// Rotation and placement of the drawn tree. Angles in degrees; the speed in degrees per drawn frame. The
// tree turns about the model origin, which sits `distance` in front of the eye, moved by the pan in the
// plane of the window.
struct ViewState {
    float angle_x = start_angle_x;
    float angle_y = start_angle_y;
    float speed_y = 0.0f;
    float tilt = 0.0f;      // degrees about the window's horizontal axis, after the turn about the vertical
    float distance = 1.0f;  // model units from the eye to the model origin
    float pan_x = 0.0f;     // model units, rightwards on the window
    float pan_y = 0.0f;     // model units, upwards on the window
    // The frustum's planes and the wheel's distance limits as multiples of the start-up ones: 1 until the
    // view is fitted or zoomed, then following the tree. The near plane and the nearest distance follow the
    // tree's own size, the far plane and the farthest distance its reach from the origin it turns about.
    float near_scale = 1.0f;
    float far_scale = 1.0f;
    ViewDrag drag;
};
extern ViewState view_state;

// ---- The program's records as one state ---------------------------------------------------------------------

// The one list of what the program's records hold: the values, the generation snapshot, the word and the tree,
// the random sequence's state and the segment length, and the view. Long work takes it before it starts and
// puts it back when it is stopped; undo and an opened recipe go through the same; the start state is the
// program as the main loop first finds it. The records themselves stay where they live.
struct ProgramRecords {
    TreeParameters values;
    GenerationSnapshot snapshot;
    std::uint32_t random_state = 1;
    float segment_length = 0.0f;  // model units
    RecipeView view;
    float speed_y = 0.0f;  // degrees per drawn frame
    // The tree: moved aside (tree_moved), or left in the records for the work to reuse their memory.
    std::uint64_t tree_revision = 0;  // tree_geometry.revision when taken
    std::size_t tree_points = 0;      // points then; 0: no tree was drawn
    bool tree_moved = false;
    TreeGeometry geometry;
    std::string word;
};

// A tree up to this size is moved aside while long work runs, so that a stop puts it back at once. A bigger
// one is left in the records, whose memory the work reuses, and a stop grows it again from the values it was
// grown from: the work holds one big tree at a time, never two.
constexpr std::size_t tree_moved_aside_bytes = std::size_t{64} * 1024 * 1024;

enum class TreeTaken { left, moved_if_small };
ProgramRecords take_records(TreeTaken tree);
ProgramRecords start_records();  // defaults, no tree, no word, the first snapshot, the random start, start view
// Every record as it was taken. A tree left in the records that the work has since changed is grown again
// from `tree_grown_from` and the snapshot's start, showing its progress through `regrow_watch` (not
// stoppable). The tree comes back under a new revision, and the GL copy made from it stays in use.
void put_back_records(ProgramRecords&& kept, const TreeParameters& tree_grown_from, ProgressWatch regrow_watch = {});

// The program as the main loop first finds it (start_records put back). For tests and the fuzzer.
void reset_program_state();

// Grows a recipe's tree into the records, as a window or a batch opens it: the values must already be the
// recipe's (each program writes them its own way); the random state and segment length the recipe's run began
// with, the run (only for a grown recipe; else an empty drawing and a fresh snapshot), then the recipe's view.
// The turning stops.
GenerationOutcome grow_recipe(const Recipe& recipe, ProgressWatch watch = {});

// The part of a view that a recipe keeps (not the speed, nor a gesture in progress), and back.
RecipeView kept_view(const ViewState& view);
void restore_kept_view(ViewState& view, const RecipeView& kept);

// What a GL tree store was filled from: when any of it changes, what is drawn changes.
struct StoreSource {
    std::uint64_t geometry_revision = 0;
    const float* points = nullptr;  // the store's first point, and its sizes
    std::size_t point_count = 0;
    std::size_t leaf_count = 0;
    int iterations = 0;        // of the generation the tree came from
    float scale = 0.0f;
    bool leaves_shown = false;
    Rgb leaf_base_colour;
    Rgb leaf_tip_colour;
    bool operator==(const StoreSource& other) const;
};

// One draw of the frame, in the frame's order: a run of lines of one drawn width (every line its own vertex
// pair) or a run of leaf triangles, as vertex indices over all the GL store's blocks; no draw spans two
// blocks.
struct TreeDraw {
    bool leaf = false;
    std::int32_t first = 0;  // vertices
    std::int32_t count = 0;
    float width = 0.0f;  // pixels, set before a run of lines; 0 where the width in force stays
};

// Vertices go to GL a block (buffer object) at a time, from a staging copy of one block, so a big tree is
// never copied whole on the heap beside its GL copy, and the time the driver takes to allocate and copy each
// block shows in the progress. A fill looks for a stop between blocks, never inside the driver's call, which
// clears every new block as it allocates it: where first touching fresh memory is slow (some 4 ms a MB in a
// container on a busy 2-core machine) a block of 37.7 MB kept Escape waiting 0.12-0.67 s; 9.4 MB keeps that
// wait a quarter as long. Blocks this size come from the heap: refresh_tree_store gives them back when the
// GL copy shrinks or empties.
constexpr std::size_t gl_store_block_vertices = std::size_t{6} << 16;  // a multiple of both 2 and 3

// The drawn tree as GL holds it: the vertices in the frame's order (every segment's pair, grouped by drawn
// width, widest first, each group in store order; then the three of every shown leaf, in store order), each
// as x, y, z, r, g, b floats, in fixed-size blocks, one buffer object each, of the context it was filled in. Filled only when what is drawn changes; a frame only issues
// `draws`. Without buffer objects (GL before 1.5) the same blocks follow each other in `client_copy`.
struct GlTreeStore {
    // Vertices a block, a multiple of 6 so that neither a line's pair nor a leaf's triple needs splitting;
    // tests set it small before the first fill to put block boundaries where they want them.
    std::size_t block_vertices = gl_store_block_vertices;
    StoreSource filled_from;
    bool filled = false;
    bool kind_chosen = false;   // buffer objects or not, decided at the first fill
    bool use_buffer = true;
    std::vector<unsigned int> buffers;  // GL buffer names, one a block
    std::vector<TreeDraw> draws;
    std::vector<float> client_copy;
};

// The drawn tree's size as last measured, for the wheel's limits: measured again only when what is drawn
// changes, so a wheel notch does not go through every point of a big tree. Model units.
struct KeptTreeSize {
    StoreSource measured_from;
    bool known = false;
    double reach = 0.0;   // greatest distance of a drawn point from the origin the tree turns about
    double radius = 0.0;  // half the diagonal of the box around the drawn points
};

// Fixed once at start-up, before the main loop, apart from the GL copy of the drawn tree and its kept size.
struct SceneSetup {
    int main_window = 0;               // GLUT id of the drawing window
    Rgb leaf_base_colour;              // (0, 0, 0) until set_leaf_colours()
    Rgb leaf_tip_colour;
    void (*frame_end_hook)() = nullptr;  // runs after the frame is drawn, right before the swap
    bool drawing_window_shown = true;  // false while the window is unmapped or iconified: no frames then
    GlTreeStore tree_store;            // the drawing window's
    ProgressWatch store_fill_watch;    // how a long refill of the tree store shows how far it has come
    KeptTreeSize tree_size;            // of what the drawing window draws
};
extern SceneSetup scene_setup;

void set_leaf_colours();
// Lets the heap keep the memory the GL driver frees after every frame for the next one; once, at start-up.
void keep_frame_memory();

// The frame without GLUT, for any GL context. Refills `store` from the records when what is drawn has
// changed (a run, an emptied store, leaves shown or hidden); says whether it did. A refill that takes a
// while (a tree of millions of segments) shows how far it has come through `watch`. Needs the context the
// store was first filled in. A refill the watch stops leaves the store to be filled again at the next call.
enum class StoreRefresh { unchanged, filled, stopped };
StoreRefresh refresh_tree_store(GlTreeStore& store, const TreeGeometry& geometry, int iterations, float scale,
                                bool leaves_shown, const Rgb& leaf_base_colour, const Rgb& leaf_tip_colour,
                                ProgressWatch watch = {});
// Clears to white and draws the store's tree at the view's angles, distance and pan. With `stop` (long work's
// first frame of a big tree), the drawing is finished now and then and `stop` asked: false when it said stop,
// the frame left half drawn for no swap to show.
void draw_frame(const GlTreeStore& store, const ViewState& view);
bool draw_frame(const GlTreeStore& store, const ViewState& view, bool (*stop)());
void reshape_view(int width, int height);
void idle_redisplay();   // registered only while the tree turns and the window is shown: else no idle work
void request_frame();    // one more frame of the drawing window, from any window's callback
void display_scene();    // GLUT's display callback: draw_scene_now with no stop

// The drawing window's frame, drawn now into the current window. `stop` (may be null) is asked while a new
// tree goes to GL and once the frame is drawn, before the swap and the frame-end hook: a stop leaves the
// window showing what it showed (a GL copy stopped half filled is filled again at the next frame).
enum class FrameResult { shown, stopped };
FrameResult draw_scene_now(bool (*stop)());

// Looking around the tree from the drawing window. The actions post a redisplay of the drawing window.
void fit_view();  // the whole tree in the window, at the current angles; nothing on an empty drawing
void zoom_tree(int notches);  // the wheel: > 0 towards the tree, within limits that follow its size
void restore_start_view();    // angles, tilt, distance, pan and frustum as at start-up; not the speed
void reload_view_frustum();   // after the view's planes were set from elsewhere (an opened recipe)

// The perspective frustum for a drawing of this size at the view's planes (GL_PROJECTION stays current): the
// start-up frustum, to the bit, while the planes are at their start-up scales. GL only.
void load_projection(const ViewState& view, int width, int height);

// The frame's model-view matrix: the pan and distance, the tilt (only when there is one), the turn about the
// vertical, the turn about the model's x axis.
void load_view_transform(const ViewState& view);

// What the frame draws now (the store, how it was grown, whether leaves show, their colours), for the model
// writers.
DrawnTree drawn_tree();

// The view maths behind the gestures, on any view record. Pointer positions in window pixels, y down.
void turn_view(ViewState& view, int dx, int dy);                       // pointer moved by (dx, dy)
void zoom_view(ViewState& view, int notches);                          // > 0 towards the tree
double nearest_view_distance(const ViewState& view);  // the wheel's limits, model units from the eye
double farthest_view_distance(const ViewState& view);
void pan_view(ViewState& view, int dx, int dy, int window_height);     // pointer moved by (dx, dy)
// The whole store (and its leaves, which reach at most `leaf_reach` model units from their point) inside a
// window of the given size at the view's angles, the depth scale following the store's size. False, and
// the view untouched, when the store is empty.
bool fit_view_to(ViewState& view, const TreeGeometry& store, double leaf_reach, int window_width,
                 int window_height);
// The same for a tree as drawn: its segments and the corners of its shown leaves.
bool fit_view_to(ViewState& view, const DrawnTree& tree, int window_width, int window_height);
// Some drawn point of the tree lies outside a window of this size at the view (false for an empty drawing).
bool tree_runs_out(const ViewState& view, const DrawnTree& tree, int window_width, int window_height);
// The same for the drawing window as it is now; false without one.
bool drawn_tree_runs_out();

// A left press and the gestures' steps, as the drawing window's mouse callbacks call them.
bool is_double_click(ViewDrag& drag, int x, int y, int time_ms);  // records this press for the next one
void begin_drag(ViewState& view, ViewDragKind kind, int x, int y);
void drag_to(ViewState& view, int x, int y, int window_height);  // turns or pans by the step since the last
void end_drag(ViewState& view);
