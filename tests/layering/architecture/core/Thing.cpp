void thing() {}
