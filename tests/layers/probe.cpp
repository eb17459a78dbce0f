// Compiled with one header forced in (-include) and a layer's include roots:
// whether that header is within the layer's reach.
