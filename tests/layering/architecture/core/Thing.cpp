void thing()
{}
