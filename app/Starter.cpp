// The vistrel executable holds no code of its own. The program, main
// included, lives in its image, libVistrel.so, which this executable is
// linked to: the dynamic linker loads the image, which runs the image's
// load-time hooks, and then starts the image's main.
