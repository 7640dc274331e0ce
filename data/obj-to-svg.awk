# Draws the OBJ model orvandel-grow writes (v x y z r g b, l a b, f a b c) as a square SVG, seen from the front
# (+y up), fitted into the picture: the scalable icon. Needs only a POSIX awk (Debian's mawk will do).
# Branch widths follow the drawing's rule, the trunk's width over the segment's depth; a colour's depth is its
# rank by red, which falls with depth. Usage: awk -v size=256 -f obj-to-svg.awk tree.obj > tree.svg
BEGIN {
    if (size == "") size = 256
    margin = size / 32             # picture units around the tree
    trunk_width = size * 0.035     # picture units at depth 1, about the drawing's 7.5 of its 300 pixels, trimmed
    thinnest = size / 512
}

function channel(c) {
    c = int(c * 255 + 0.5)
    return c < 0 ? 0 : c > 255 ? 255 : c
}

function hex(r, g, b) {
    return sprintf("#%02x%02x%02x", channel(r), channel(g), channel(b))
}

function grow_box(i) {
    if (!boxed) { left = right = px[i]; top = bottom = py[i]; boxed = 1 }
    if (px[i] < left) left = px[i]
    if (px[i] > right) right = px[i]
    if (py[i] < top) top = py[i]
    if (py[i] > bottom) bottom = py[i]
}

function point(i) {
    return sprintf("%.1f %.1f", (px[i] - left) * scale + shift_x, (py[i] - top) * scale + shift_y)
}

$1 == "v" {
    ++vertices; px[vertices] = $2; py[vertices] = -$3
    red[vertices] = $5; green[vertices] = $6; blue[vertices] = $7; colour[vertices] = hex($5, $6, $7)
}
$1 == "l" {
    for (k = 3; k <= NF; ++k) {
        a = $(k - 1); b = $k
        ++segments; from[segments] = a; to[segments] = b
        grow_box(a); grow_box(b)
        c = colour[a]
        if (!(c in shade_red)) { shade_red[c] = red[a]; ++shades; shade[shades] = c }
    }
}
$1 == "f" {
    ++leaves; corner1[leaves] = $2; corner2[leaves] = $3; corner3[leaves] = $4
    grow_box($2); grow_box($3); grow_box($4)
    # One flat colour a leaf, the mean of its corners' (the drawing shades from base to tip).
    leaf_colour[leaves] = hex((red[$2] + red[$3] + red[$4]) / 3, (green[$2] + green[$3] + green[$4]) / 3,
                              (blue[$2] + blue[$3] + blue[$4]) / 3)
    if (!(leaf_colour[leaves] in leaf_seen)) { leaf_seen[leaf_colour[leaves]] = 1; leaf_shade[++leaf_shades] = leaf_colour[leaves] }
}

END {
    if (!boxed) { print "obj-to-svg: no segment or leaf in the model" > "/dev/stderr"; exit 1 }
    extent = right - left > bottom - top ? right - left : bottom - top
    if (extent <= 0) extent = 1
    scale = (size - 2 * margin) / extent
    shift_x = (size - (right - left) * scale) / 2
    shift_y = (size - (bottom - top) * scale) / 2

    # Depth order: the reddest colour is the trunk's.
    for (i = 1; i <= shades; ++i)
        for (j = i + 1; j <= shades; ++j)
            if (shade_red[shade[j]] > shade_red[shade[i]]) { t = shade[i]; shade[i] = shade[j]; shade[j] = t }

    printf "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n", size, size, size, size
    printf "<title>Orvandel</title>\n"
    for (i = 1; i <= shades; ++i) {
        width = trunk_width / i
        if (width < thinnest) width = thinnest
        printf "<path fill=\"none\" stroke=\"%s\" stroke-width=\"%.2f\" stroke-linecap=\"round\" d=\"", shade[i], width
        for (s = 1; s <= segments; ++s)
            if (colour[from[s]] == shade[i]) printf "M%sL%s", point(from[s]), point(to[s])
        printf "\"/>\n"
    }
    for (i = 1; i <= leaf_shades; ++i) {
        printf "<path fill=\"%s\" d=\"", leaf_shade[i]
        for (f = 1; f <= leaves; ++f)
            if (leaf_colour[f] == leaf_shade[i])
                printf "M%sL%sL%sZ", point(corner1[f]), point(corner2[f]), point(corner3[f])
        printf "\"/>\n"
    }
    printf "</svg>\n"
}
