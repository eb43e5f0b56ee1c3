static_assert(BlockModule<Thing>);
