// Draws a plain GLB off-screen with OSMesa, as the drawing window would frame it at its start view (the same
// frustum, the model one unit in front of the eye; the file's +y up is the window's up), lit by one light,
// leaves lit on both sides, and writes the picture as a PNG. Draws the scene's nodes (a file's coarser levels
// of detail are outside it), or with --level one level found through the scene node's MSFT_lod. Prints the
// number of pixels the mesh covers and how many of them are leaf green; with a window's picture of the same tree (background: its top-left pixel),
// also how much of the window's tree the mesh covers and how much it adds, as shares of the window's tree
// pixels: pixel for pixel, and within a pixel (a window pixel covered when the mesh has one at most a pixel
// away; a mesh pixel added when the window has none that near).
// Vertex colours are linear in the file: they are encoded to sRGB for the picture, as a colour-managed viewer
// shows them.
// Usage: glb_render FILE.glb PICTURE.png [X Y Z [WINDOW.png]] [OPTIONS]   (X Y Z: where the file's origin is drawn)
// Options, for the README's close-ups (the camera is the window's frustum moved, so the defaults are its view):
//   --level N        draw level of detail N alone (0 the full mesh) and print "T triangles in level N"
//   --look X Y Z     look at this point of the drawn file, metres (default: the origin)
//   --distance D     from D metres (default 1); the picture shows 1.6 D metres across its height there
//   --turn DEGREES   the eye turned about the vertical through the point, to the right (default 0)
//   --tilt DEGREES   and raised above it (default 0)
//   --size W H       picture in pixels (default 600 600; a window picture must be that size)
//   --edges          the triangles' edges drawn dark over the shaded mesh
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <tiny_gltf.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int window_pixels = 600;  // the drawing window's width and height
constexpr double view_half_extent = 0.08;  // model units on the near plane, as the window's frustum
constexpr double near_plane = 0.1;
constexpr double far_plane = 15.0;
constexpr float start_distance = 1.0f;  // model units from the eye to the model origin
constexpr int rgba = 4;
constexpr int max_pixels = 4096;  // a picture's width or height
constexpr int max_level = 64;  // the most levels of detail a file may name
constexpr GLfloat edge_grey = 0.15f;  // the triangles' edges, dark on the lit bark

// The sRGB encoding of a linear channel (IEC 61966-2-1).
float srgb(double linear) {
    return static_cast<float>(linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055);
}

// The interleaved vertices and (for indexed primitives) indices of one primitive, straight from the buffer;
// colours (floats or normalized 16-bit) encoded to sRGB. Returns its triangles.
std::size_t draw_primitive(const tinygltf::Model& m, const tinygltf::Primitive& p) {
    const tinygltf::Accessor& position = m.accessors.at(static_cast<std::size_t>(p.attributes.at("POSITION")));
    const tinygltf::Accessor& normal = m.accessors.at(static_cast<std::size_t>(p.attributes.at("NORMAL")));
    const tinygltf::Accessor& colour = m.accessors.at(static_cast<std::size_t>(p.attributes.at("COLOR_0")));
    auto start = [&m](const tinygltf::Accessor& a) {
        const tinygltf::BufferView& v = m.bufferViews.at(static_cast<std::size_t>(a.bufferView));
        return m.buffers.at(0).data.data() + v.byteOffset + a.byteOffset;
    };
    auto stride = [&m](const tinygltf::Accessor& a) {
        return static_cast<GLsizei>(a.ByteStride(m.bufferViews.at(static_cast<std::size_t>(a.bufferView))));
    };
    const bool two_sided = m.materials.at(static_cast<std::size_t>(p.material)).doubleSided;
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, two_sided ? GL_TRUE : GL_FALSE);
    if (two_sided) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
    }
    glVertexPointer(3, GL_FLOAT, stride(position), start(position));
    glNormalPointer(GL_FLOAT, stride(normal), start(normal));
    std::vector<float> shown(colour.count * 3);
    for (std::size_t k = 0; k < colour.count; ++k) {
        const unsigned char* at = start(colour) + k * static_cast<std::size_t>(stride(colour));
        for (std::size_t c = 0; c < 3; ++c) {
            double value = 0.0;
            if (colour.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
                std::uint16_t q = 0;
                std::memcpy(&q, at + 2 * c, 2);
                value = q / 65535.0;
            } else {
                float f = 0.0f;
                std::memcpy(&f, at + 4 * c, 4);
                value = f;
            }
            shown[3 * k + c] = srgb(value);
        }
    }
    glColorPointer(3, GL_FLOAT, 0, shown.data());
    if (p.indices >= 0) {
        const tinygltf::Accessor& indices = m.accessors.at(static_cast<std::size_t>(p.indices));
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.count), static_cast<GLenum>(indices.componentType),
                       start(indices));
        return indices.count / 3;
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(position.count));
    return position.count / 3;
}

// Draws the nodes' meshes (their transforms left out: a plain file's nodes have none); returns the triangles.
std::size_t draw_nodes(const tinygltf::Model& m, const std::vector<int>& nodes) {
    std::size_t triangles = 0;
    for (const int node : nodes) {
        const int mesh = m.nodes.at(static_cast<std::size_t>(node)).mesh;
        if (mesh < 0) continue;
        for (const tinygltf::Primitive& p : m.meshes.at(static_cast<std::size_t>(mesh)).primitives) {
            triangles += draw_primitive(m, p);
        }
    }
    return triangles;
}

// What the picture shows; the defaults are the window's start view of the scene.
struct View {
    int level = -1;  // -1: the scene's nodes
    double look[3] = {0.0, 0.0, 0.0};  // metres, in the drawn file
    double distance = start_distance;  // metres
    double turn = 0.0;  // degrees
    double tilt = 0.0;  // degrees
    int width = window_pixels;
    int height = window_pixels;
    bool edges = false;
};

bool number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(out);
}

bool whole(const char* text, int low, int high, int& out) {
    double value = 0.0;
    if (!number(text, value) || value != std::floor(value) || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

// Reads the options from argv[first] on; false on an unknown option or a missing or bad value.
bool read_options(int argc, char** argv, int first, View& view) {
    for (int k = first; k < argc; ++k) {
        const std::string option = argv[k];
        const auto values = [&](int n) { return k + n < argc; };
        if (option == "--level" && values(1)) {
            if (!whole(argv[++k], 0, max_level, view.level)) return false;
        } else if (option == "--look" && values(3)) {
            for (double& c : view.look) {
                if (!number(argv[++k], c)) return false;
            }
        } else if (option == "--distance" && values(1)) {
            if (!number(argv[++k], view.distance) || !(view.distance > 0.0) ||
                near_plane * view.distance / start_distance >= far_plane) {
                return false;
            }
        } else if (option == "--turn" && values(1)) {
            if (!number(argv[++k], view.turn)) return false;
        } else if (option == "--tilt" && values(1)) {
            if (!number(argv[++k], view.tilt)) return false;
        } else if (option == "--size" && values(2)) {
            if (!whole(argv[++k], 1, max_pixels, view.width) || !whole(argv[++k], 1, max_pixels, view.height)) {
                return false;
            }
        } else if (option == "--edges") {
            view.edges = true;
        } else {
            return false;
        }
    }
    return true;
}

// The nodes of a level: the scene's first node for 0, then the nodes its MSFT_lod names, coarsest last.
bool level_nodes(const tinygltf::Model& m, int level, std::vector<int>& nodes) {
    if (m.scenes.empty() || m.scenes.at(0).nodes.empty()) return false;
    const int full = m.scenes.at(0).nodes.at(0);
    if (level == 0) {
        nodes = {full};
        return true;
    }
    const auto& extensions = m.nodes.at(static_cast<std::size_t>(full)).extensions;
    const auto lod = extensions.find("MSFT_lod");
    if (lod == extensions.end()) return false;
    const tinygltf::Value& ids = lod->second.Get("ids");
    if (!ids.IsArray() || static_cast<std::size_t>(level) > ids.ArrayLen()) return false;
    nodes = {ids.Get(level - 1).GetNumberAsInt()};
    return nodes[0] >= 0 && static_cast<std::size_t>(nodes[0]) < m.nodes.size();
}

}  // namespace

int main(int argc, char** argv) {
    // The options follow the positional arguments; `first_option` is what argc would be without them.
    int first_option = 1;
    while (first_option < argc && std::strncmp(argv[first_option], "--", 2) != 0) ++first_option;
    View view;
    if ((first_option != 3 && first_option != 6 && first_option != 7) ||
        !read_options(argc, argv, first_option, view)) {
        std::fprintf(stderr, "usage: glb_render FILE.glb PICTURE.png [X Y Z [WINDOW.png]] [--level N] "
                             "[--look X Y Z] [--distance D] [--turn DEGREES] [--tilt DEGREES] [--size W H] "
                             "[--edges]\n");
        return 2;
    }
    const bool beside_window = first_option == 7;
    if (beside_window && (view.width != window_pixels || view.height != window_pixels)) {
        std::fprintf(stderr, "a window's picture is %dx%d: the mesh must be drawn at that size\n", window_pixels,
                     window_pixels);
        return 2;
    }
    tinygltf::Model model;
    tinygltf::TinyGLTF loader;
    std::string err;
    std::string warn;
    if (!loader.LoadBinaryFromFile(&model, &err, &warn, argv[1])) {
        std::fprintf(stderr, "%s: %s\n", argv[1], err.c_str());
        return 1;
    }
    std::vector<int> nodes;
    if (view.level < 0) {
        if (!model.scenes.empty()) nodes = model.scenes.at(0).nodes;
    } else if (!level_nodes(model, view.level, nodes)) {
        std::fprintf(stderr, "%s: no level of detail %d\n", argv[1], view.level);
        return 1;
    }

    const int width = view.width;
    const int height = view.height;
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * rgba);
    if (context == nullptr || !OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, width, height)) {
        std::fprintf(stderr, "no OSMesa context\n");
        return 1;
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The window's frustum, its near plane and extent moved with the eye: the same angle of view at any distance.
    const double scale = view.distance / start_distance;
    const double half_height = view_half_extent * scale;
    const double half_width = half_height * width / height;
    glFrustum(-half_width, half_width, -half_height, half_height, near_plane * scale, far_plane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat light_direction[] = {0.4f, 0.8f, 0.6f, 0.0f};  // from the upper right, towards the viewer
    const GLfloat light_colour[] = {0.75f, 0.75f, 0.75f, 1.0f};
    const GLfloat ambient[] = {0.45f, 0.45f, 0.45f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light_direction);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, light_colour);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glTranslated(0.0, 0.0, -view.distance);
    glRotated(view.tilt, 1.0, 0.0, 0.0);
    glRotated(-view.turn, 0.0, 1.0, 0.0);
    glTranslated(-view.look[0], -view.look[1], -view.look[2]);
    if (first_option >= 6) glTranslatef(std::stof(argv[3]), std::stof(argv[4]), std::stof(argv[5]));
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    if (view.edges) {
        // The faces pushed back a little, so their edges drawn over them pass the depth test.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1.0f, 1.0f);
    }
    const std::size_t triangles = draw_nodes(model, nodes);
    if (view.edges) {
        glDisable(GL_LIGHTING);
        glDisableClientState(GL_COLOR_ARRAY);
        glColor3f(edge_grey, edge_grey, edge_grey);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        draw_nodes(model, nodes);
    }
    glFinish();

    // GL's rows run bottom to top, the PNG's top to bottom.
    std::vector<unsigned char> picture(pixels.size());
    const std::size_t row = static_cast<std::size_t>(width) * rgba;
    std::size_t covered = 0;
    for (int y = 0; y < height; ++y) {
        std::memcpy(picture.data() + static_cast<std::size_t>(y) * row,
                    pixels.data() + static_cast<std::size_t>(height - 1 - y) * row, row);
    }
    // Leaf green: the leaves' colours have green over 1.5 times red (bark, to the end colour's twigs, under
    // 1.35), which white light keeps. Green: any green over red (leaves and the greener twigs).
    std::size_t green = 0;
    std::size_t any_green = 0;
    for (std::size_t i = 0; i < picture.size(); i += rgba) {
        if (picture[i] != 255 || picture[i + 1] != 255 || picture[i + 2] != 255) ++covered;
        if (picture[i + 1] > 1.45 * picture[i] && picture[i + 1] > 2 * picture[i + 2]) ++green;
        if (picture[i + 1] > picture[i] && picture[i + 1] > picture[i + 2]) ++any_green;
    }
    OSMesaDestroyContext(context);
    if (!stbi_write_png(argv[2], width, height, rgba, picture.data(), static_cast<int>(row))) {
        std::fprintf(stderr, "%s: not written\n", argv[2]);
        return 1;
    }
    std::printf("%zu pixels covered\n", covered);
    std::printf("%zu leaf-green pixels\n", green);
    std::printf("%zu green pixels\n", any_green);
    if (view.level >= 0) std::printf("%zu triangles in level %d\n", triangles, view.level);
    if (beside_window) {
        int w = 0;
        int h = 0;
        int channels = 0;
        unsigned char* window = stbi_load(argv[6], &w, &h, &channels, rgba);
        if (window == nullptr || w != window_pixels || h != window_pixels) {
            std::fprintf(stderr, "%s: not a %dx%d picture\n", argv[6], window_pixels, window_pixels);
            return 1;
        }
        const std::size_t count = std::size_t{window_pixels} * window_pixels;
        std::vector<char> in_window(count);
        std::vector<char> in_mesh(count);
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t i = k * rgba;
            in_window[k] = std::memcmp(window + i, window, 3) != 0;
            in_mesh[k] = picture[i] != 255 || picture[i + 1] != 255 || picture[i + 2] != 255;
        }
        stbi_image_free(window);
        // Whether `mask` holds a pixel at most one pixel (across, down or diagonally) from pixel k.
        const auto near = [](const std::vector<char>& mask, std::size_t k) {
            const int x = static_cast<int>(k % window_pixels);
            const int y = static_cast<int>(k / window_pixels);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= window_pixels || ny >= window_pixels) continue;
                    if (mask[static_cast<std::size_t>(ny) * window_pixels + static_cast<std::size_t>(nx)]) return true;
                }
            }
            return false;
        };
        std::size_t tree = 0;
        std::size_t both = 0;
        std::size_t added = 0;
        std::size_t near_both = 0;   // window pixels with a mesh pixel within one pixel
        std::size_t far_added = 0;   // mesh pixels with no window pixel within one pixel
        for (std::size_t k = 0; k < count; ++k) {
            tree += in_window[k] ? 1 : 0;
            both += in_window[k] && in_mesh[k] ? 1 : 0;
            added += !in_window[k] && in_mesh[k] ? 1 : 0;
            near_both += in_window[k] && near(in_mesh, k) ? 1 : 0;
            far_added += in_mesh[k] && !near(in_window, k) ? 1 : 0;
        }
        const auto share = [tree](std::size_t n) {
            return tree > 0 ? 100.0 * static_cast<double>(n) / static_cast<double>(tree) : 0.0;
        };
        std::printf("window tree %zu pixels, covered %.2f%%, added %.2f%%; within a pixel: covered %.2f%%, "
                    "added %.2f%%\n",
                    tree, share(both), share(added), share(near_both), share(far_added));
    }
    return 0;
}
